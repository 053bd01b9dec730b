/*
 * Checks that start_detached launches a shell that keeps none of the test's extra descriptors and
 * runs in its own process group, and also in its own session when asked. The shell writes its
 * /proc fd listing, then its pid, group and session fields, to a .part file and renames it, so
 * wait_for only ever sees a complete record.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/detached.h"
#include "unit/fakes/temp_dir.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// What the started shell holds (its descriptors and where they lead), then its
// pid, process group and session.
constexpr char kReport[] =
    "ls -l /proc/$$/fd > \"$1.part\"; cut -d' ' -f1,5,6 /proc/$$/stat >> \"$1.part\"; mv \"$1.part\" \"$1\"";

std::string wait_for(const fs::path& record) {
  // Polls up to 400 times at 50 ms, about 20 seconds, before reading the record.
  for (int i = 0; i < 400 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return testing::read_file(record);
}

TEST(StartDetached, PassesOnlyStandardDescriptorsInItsOwnGroupOrSession) {
  testing::TempDir dir;
  const fs::path ours = dir / "held-by-us";
  testing::write_file(ours, "");
  // Opened without close-on-exec, as the web engine opens its sockets.
  const int held = ::open(ours.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);

  struct Case {
    platform::Detach how;
    bool own_session;
  };
  const Case cases[] = {{platform::Detach::own_group, false}, {platform::Detach::own_session, true}};
  for (const auto& [how, own_session] : cases) {
    const fs::path record = dir / "record";
    // Removed in each round so that wait_for cannot pick up the previous case's record.
    fs::remove(record);
    ASSERT_TRUE(platform::start_detached({"/bin/sh", "-c", kReport, "sh", record.string()}, how).ok());
    const std::string report = wait_for(record);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.find(ours.string()), std::string::npos) << report;

    // Searching from size() - 2 skips the trailing newline, so rfind finds the start of the final
    // line, which holds the three numbers from cut, for example "4242 4242 4242" in the
    // own_session case.
    std::istringstream last(report.substr(report.rfind('\n', report.size() - 2) + 1));
    int pid = 0, group = 0, session = 0;
    last >> pid >> group >> session;
    EXPECT_EQ(group, pid) << report;
    EXPECT_EQ(session == pid, own_session) << report;
  }
  ::close(held);
}

}  // namespace
}  // namespace nv
