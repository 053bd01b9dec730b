#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "unit/fakes/scoped_env.h"
#include "unit/fakes/temp_dir.h"
#include "platform/linux/native.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// A stand-in program that writes its arguments, one per line, to `record`.
void write_recorder(const fs::path& script, const fs::path& record) {
  write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + ".part'\n/bin/mv '" +
                         record.string() + ".part' '" + record.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
}

// The opened program runs on its own; wait for what it leaves behind.
std::string wait_for(const fs::path& record) {
  for (int i = 0; i < 400 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return read_file(record);
}

struct OpenerTest : ::testing::Test {
  testing::TempDir dir;
  fs::path bin = dir / "bin";
  void SetUp() override { fs::create_directories(bin); }
};

TEST_F(OpenerTest, UrlGoesToBrowserAsOneArgumentWithoutAShell) {
  write_recorder(bin / "browser", dir / "record");
  // The URL carries shell metacharacters; if it went through a shell, the $(touch ...) would
  // create the pwned file.
  const std::string url = "https://dash.norvane.localhost/login?a=1&b=$(touch " + (dir / "pwned").string() + ");x";
  // BROWSER lists candidates separated by ':'. The first does not exist, so the second runs, and
  // %s becomes the URL as its own argument after --new-tab.
  testing::ScopedEnv env{{"BROWSER", "/nonexistent/browser:" + (bin / "browser").string() + " --new-tab %s"}};
  auto opener = platform::linux_impl::make_opener();
  ASSERT_TRUE(opener->open_url(url).ok());
  EXPECT_EQ(wait_for(dir / "record"), "--new-tab\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(OpenerTest, FoldersAndRevealGoThroughXdgOpen) {
  write_recorder(bin / "xdg-open", dir / "record");
  // The bus address points nowhere, so no file manager answers and reveal_file falls back to
  // xdg-open on the file's parent folder.
  testing::ScopedEnv env{{"PATH", bin.string()}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
                         {"BROWSER", std::nullopt}};
  auto opener = platform::linux_impl::make_opener();

  ASSERT_TRUE(opener->open_folder(dir / "logs dir").ok());
  EXPECT_EQ(wait_for(dir / "record"), (dir / "logs dir").string() + "\n");

  // No file manager on the bus: the file's folder is opened instead.
  fs::remove(dir / "record");
  ASSERT_TRUE(opener->reveal_file(dir / "logs dir" / "t1.log").ok());
  EXPECT_EQ(wait_for(dir / "record"), (dir / "logs dir").string() + "\n");
}

TEST_F(OpenerTest, MissingHandlerReportsTheReason) {
  // PATH holds only the empty bin folder, so xdg-open cannot be found.
  testing::ScopedEnv env{{"PATH", bin.string()}, {"BROWSER", std::nullopt}};
  auto opener = platform::linux_impl::make_opener();
  auto folder = opener->open_folder(dir.path());
  ASSERT_FALSE(folder.ok());
  // open_folder puts its own prefix in front of the reason, while open_url returns the bare
  // reason.
  EXPECT_EQ(folder.error(), "无法打开文件夹：xdg-open: No such file or directory");
  auto url = opener->open_url("https://norvane.localhost/");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), "xdg-open: No such file or directory") << "the reason alone; callers add their prefix";
}

}  // namespace
}  // namespace nv
