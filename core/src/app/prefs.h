/*
 * Application preferences with defaults, compared member by member.
 */
#pragma once
#include <string>

namespace nv {

struct AppPrefs {
  bool hideOnStart = false;
  std::string closeAction = "tray";
  bool operator==(const AppPrefs&) const = default;
};

}  // namespace nv
