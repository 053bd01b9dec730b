/*
 * Checks os_release_name. A non-empty PRETTY_NAME wins; otherwise the name is NAME plus VERSION.
 * Quotes and comment lines are dropped, and empty input gives an empty name.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace nv::platform {
namespace {

TEST(OsRelease, NamesTheSystem) {
  struct Case {
    const char* text;
    const char* name;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
           {"# comment\nNAME='Fedora Linux'\nVERSION=\"39 (Workstation)\"\n", "Fedora Linux 39 (Workstation)"},
           {"PRETTY_NAME=\nNAME=Arch\n", "Arch"},
           {"", ""},
       })
    EXPECT_EQ(os_release_name(c.text), c.name) << c.text;
}

}  // namespace
}  // namespace nv::platform
