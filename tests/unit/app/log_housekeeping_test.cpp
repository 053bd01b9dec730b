/*
 * Tests log size accounting, clearing and the folder-opening commands against a real temporary
 * tree. populate builds app logs, rotated files, symlinks and a directory named like a log, which
 * is where the counting rules draw their lines. log_usage, clear_app_logs and clear_logs are
 * tested directly. The same functions are then reached through dispatch_command on a Core that
 * uses a recording opener.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/core.h"
#include "app/dispatcher.h"
#include "app/log_housekeeping.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/temp_dir.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

struct LogFolders : ::testing::Test {
  testing::TempDir dir;
  // The three folder slots are config, app_logs and data. app_logs sits inside data, and tunnel
  // logs go under app_logs/tunnels.
  Folders folders{dir / "config", dir / "data" / "logs", dir / "data"};
  fs::path logs = dir / "data" / "logs";

  // app: Norvane.log (10) + other.log (5) count; old.log.1, a linked .log and a
  // folder named like a log do not. tunnels: nested files count, a link to a big file does not.
  void populate() {
    write_file(logs / "Norvane.log", std::string(10, 'a'));
    write_file(logs / "other.log", std::string(5, 'b'));
    write_file(logs / "old.log.1", std::string(100, 'c'));
    write_file(dir / "outside" / "big.log", std::string(1000, 'd'));
    fs::create_symlink(dir / "outside" / "big.log", logs / "linked.log");
    fs::create_directories(logs / "folder.log");
    write_file(logs / "folder.log" / "inner.log", std::string(7, 'e'));
    // The tunnel total is 20 + 3 = 23, because the nested file counts and both links do not. The
    // app total is 10 + 5 = 15.
    write_file(logs / "tunnels" / "t1.log", std::string(20, 'f'));
    write_file(logs / "tunnels" / "deep" / "er" / "t2.log", std::string(3, 'g'));
    fs::create_symlink(dir / "outside", logs / "tunnels" / "linked-folder");
    fs::create_symlink(dir / "outside" / "big.log", logs / "tunnels" / "linked-file.log");
  }
};

TEST_F(LogFolders, UsageCountsOnlyWhatTheRulesSay) {
  // Before populate the folders do not exist, and a missing folder counts as zero instead of
  // failing.
  EXPECT_EQ(log_usage(folders).tunnels, 0u);
  EXPECT_EQ(log_usage(folders).app, 0u);
  // With no folders known, both totals are zero.
  EXPECT_EQ(log_usage(Folders{}).tunnels + log_usage(Folders{}).app, 0u);

  populate();
  auto usage = log_usage(folders);
  EXPECT_EQ(usage.tunnels, 23u);
  EXPECT_EQ(usage.app, 15u);
}

TEST_F(LogFolders, ClearAppLogsEmptiesOnlyPlainLogFilesDirectlyInTheFolder) {
  populate();
  // A log file held open for appending, as the log facility holds it, continues from the start.
  std::ofstream held(logs / "Norvane.log", std::ios::app);

  ASSERT_TRUE(clear_app_logs(folders).ok());
  // The same file is cut to zero length, not replaced. If it were replaced, the held stream's
  // later write would go to the old, unlinked file and Norvane.log would read back empty.
  EXPECT_EQ(fs::file_size(logs / "Norvane.log"), 0u);
  EXPECT_EQ(fs::file_size(logs / "other.log"), 0u);
  // The rotated file, the link target outside the tree and the file inside the log-named directory
  // keep their sizes.
  EXPECT_EQ(fs::file_size(logs / "old.log.1"), 100u);
  EXPECT_EQ(fs::file_size(dir / "outside" / "big.log"), 1000u);
  EXPECT_EQ(fs::file_size(logs / "folder.log" / "inner.log"), 7u);
  EXPECT_EQ(log_usage(folders).tunnels, 23u);

  held << "next" << std::flush;
  EXPECT_EQ(read_file(logs / "Norvane.log"), "next");

  // Clearing without a known log folder is an error.
  EXPECT_EQ(clear_app_logs(Folders{}).error(), "无法定位日志目录");
}

TEST_F(LogFolders, ClearLogsRemovesTheTunnelFolderButNothingBehindLinks) {
  populate();
  // The tunnel folder is removed, but what its links point to survives, and the app log keeps its
  // 10 bytes.
  clear_logs(folders);
  EXPECT_FALSE(fs::exists(logs / "tunnels"));
  EXPECT_TRUE(fs::exists(dir / "outside" / "big.log"));
  EXPECT_EQ(fs::file_size(logs / "Norvane.log"), 10u);
  clear_logs(folders);  // a missing folder is not an error
  clear_logs(Folders{});
}

// Records every folder it is asked to open, including ones whose open then fails with the set
// error.
struct RecordingOpener : platform::Opener {
  std::vector<fs::path> folders;
  std::optional<std::string> error;
  Status open_url(const std::string&) override { return ok_status(); }
  Status open_folder(const fs::path& folder) override {
    folders.push_back(folder);
    if (error) return fail(*error);
    return ok_status();
  }
  Status reveal_file(const fs::path&) override { return ok_status(); }
};

struct LogCommands : LogFolders {
  testing::FakeWindowHost host;
  RecordingOpener* opener = nullptr;
  // Built from the fixture's folders, so the commands act on the tree that populate fills.
  Core core{host, make_platform(), AppConfig{}, folders};

  platform::Platform make_platform() {
    platform::Platform p;
    auto recording = std::make_unique<RecordingOpener>();
    opener = recording.get();
    p.opener = std::move(recording);
    return p;
  }
  CommandResult call(const char* name) {
    std::optional<CommandResult> reply;
    dispatch_command(core, name, Json::object(), "console", [&](CommandResult r) { reply = std::move(r); });
    return *reply;
  }
};

TEST_F(LogCommands, RepliesOfTheHousekeepingCommands) {
  populate();
  auto usage = call("log_usage");
  ASSERT_TRUE(usage.ok());
  // The usage reply lists tunnels before app.
  EXPECT_EQ(usage->dump(), R"({"tunnels":23,"app":15})");
  EXPECT_TRUE(call("clear_app_logs")->is_null());
  EXPECT_TRUE(call("clear_logs")->is_null());
  EXPECT_EQ(call("log_usage")->dump(), R"({"tunnels":0,"app":0})");
}

TEST_F(LogCommands, OpenFolderCreatesItAndReportsTheOpenersError) {
  // Opening the tunnel log folder creates it first. The opener then sees the tunnel folder and
  // then the log folder, in call order.
  ASSERT_TRUE(call("open_tunnels_log_dir").ok());
  EXPECT_TRUE(fs::is_directory(logs / "tunnels"));
  ASSERT_TRUE(call("open_log_dir").ok());
  EXPECT_EQ(opener->folders, (std::vector<fs::path>{logs / "tunnels", logs}));

  opener->error = "无法打开文件夹：No such file or directory";
  EXPECT_EQ(call("open_log_dir").error(), "无法打开文件夹：No such file or directory");

  // Once app_logs is unknown, the commands that need it fail. clear_logs still answers null, and
  // usage reads as zero.
  core.folders.app_logs.reset();
  EXPECT_EQ(call("open_tunnels_log_dir").error(), "无法定位日志目录");
  EXPECT_EQ(call("clear_app_logs").error(), "无法定位日志目录");
  EXPECT_TRUE(call("clear_logs")->is_null());
  EXPECT_EQ(call("log_usage")->dump(), R"({"tunnels":0,"app":0})");
}

}  // namespace
}  // namespace nv
