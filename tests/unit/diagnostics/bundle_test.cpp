/*
 * Tests diagnostic bundles: the fixture plants app logs, tunnel logs in two generations, a tunnel
 * config and secrets under a temporary folder. collect_bundle turns them into entries, and
 * write_bundle zips them, both reporting progress into one list. The checks cover the entry names,
 * masking, the absence of every seeded secret from the raw bytes and from each entry, an external
 * unzip integrity test, and percents that never go down and end at 100. Other tests cover
 * read_tail's byte limit, a write that fails on a full disk, and folders that are missing or
 * cannot be written.
 */
#include "diagnostics/bundle.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <random>

#include "unit/diagnostics/zip_reader.h"
#include "unit/fakes/temp_dir.h"

namespace nv::diagnostics {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Secrets the fixture plants, in configurations and also where a log printed them.
const std::vector<std::string> kSeeded = {"sk-SEEDED-key-0001", "tok-SEEDED-0002", "pw-SEEDED-0003", "meta-SEEDED-0004",
                                          "13912345678"};

// Only one seeded value is passed in as a known secret, yet the test expects all of kSeeded to be
// gone, so the others must be caught by field name or number pattern.
struct Bundle : ::testing::Test {
  TempDir dir;
  BundleSources sources;
  void SetUp() override {
    sources.app_log_folder = dir / "logs";
    sources.tunnel_log_folder = dir / "logs" / "tunnels";
    sources.tunnel_config_folder = dir / "config" / "frpc";
    sources.secrets = {"sk-SEEDED-key-0001"};
    write_file(dir / "config/frpc/aaaa.toml",
               "serverAddr = \"n.example.com\"\nauth.token = \"tok-SEEDED-0002\"\n"
               "metadatas.tunnel_token = \"meta-SEEDED-0004\"\n[[proxies]]\nname = \"web\"\nhttpPassword = \"pw-SEEDED-0003\"\n");
    write_file(dir / "logs/Norvane.log",
               "2026-12-13 [info] signed in with sk-SEEDED-key-0001 as 13912345678\n"
               "2026-12-13 [warn] proxy web refused pw-SEEDED-0003\n");
    write_file(dir / "logs/tunnels/aaaa.log.1", "1\tI\tolder line with tok-SEEDED-0002\n");
    write_file(dir / "logs/tunnels/aaaa.log", "2\tW\tmeta token meta-SEEDED-0004 printed\n3\tI\tstart proxy success\n");
    // bbbb has only its older generation, and it still shows up as tunnels/bbbb.log.
    write_file(dir / "logs/tunnels/bbbb.log.1", "4\tE\tonly the older generation, pw-SEEDED-0003\n");
    sources.prefs = {{"closeAction", "tray"}};
    sources.versions = {{"program", "2.0.5"}, {"phone", "13912345678"}};
    sources.agent = {{"expected", "0.64.0"}};
    sources.tunnels = Json::array({{{"tunnelId", "42"}, {"status", "running"}}});
  }
};

TEST_F(Bundle, HoldsEveryPartAndNoSecretInAnyByte) {
  std::vector<BundleProgress> steps;
  const fs::path target = dir / "out" / "诺凡诊断包-20261213-204500.zip";
  fs::create_directories(target.parent_path());
  // Both phases feed the same steps list, so the percent order is checked across collecting and
  // writing together.
  const auto entries = collect_bundle(sources, [&](const BundleProgress& p) { steps.push_back(p); });
  const Status written = write_bundle(target, entries, [&](const BundleProgress& p) { steps.push_back(p); });
  ASSERT_TRUE(written.ok()) << written.error();

  const auto unpacked = testing::read_zip(target);
  std::vector<std::string> names;
  for (const auto& [name, _] : unpacked) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"agent.json", "configs/aaaa.toml", "logs/Norvane.log", "prefs.json",
                                              "tunnels.json", "tunnels/aaaa.log", "tunnels/bbbb.log", "versions.json"}));
  EXPECT_NE(unpacked.at("tunnels/aaaa.log").find("older line with ******\n2\tW\t"), std::string::npos)
      << "the older generation comes first";
  EXPECT_NE(unpacked.at("configs/aaaa.toml").find("name = \"web\""), std::string::npos);
  // The phone number keeps its first three and last four digits.
  EXPECT_NE(unpacked.at("logs/Norvane.log").find("139****5678"), std::string::npos);
  EXPECT_NE(unpacked.at("tunnels.json").find("\"running\""), std::string::npos);

  // Both the raw archive bytes and every unpacked entry are searched.
  const std::string bytes = testing::read_file(target);
  for (const auto& secret : kSeeded) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    for (const auto& [name, text] : unpacked) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << name;
  }
  // unzip -tq exits 0 only when every entry passes its integrity check; this needs unzip on the
  // PATH.
  EXPECT_EQ(std::system(("unzip -tq '" + target.string() + "' >/dev/null").c_str()), 0);

  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().percent, 100);
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].percent, steps[i].percent);
  // Only the bundle is left in the folder, so the write leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1)
      << "the temporary file became the bundle";
}

TEST(LogTail, KeepsTheLastBytesFromAWholeLine) {
  TempDir dir;
  write_file(dir / "a", "one\ntwo\n");
  write_file(dir / "b", "three\nfour\n");
  struct Case {
    std::uintmax_t limit;
    const char* tail;
  };
  // The files hold 8 and 11 bytes, 19 in all. With a limit of 12 the kept bytes start at the
  // newline that ends "two", and dropping through the first newline leaves "three\nfour\n". With
  // 11 the window is exactly "three\nfour\n" and still loses its first line, giving "four\n". With
  // 3 the window is "ur\n", so nothing is left. The missing file is skipped.
  for (const Case& c : std::initializer_list<Case>{{100, "one\ntwo\nthree\nfour\n"},
                                                   {12, "three\nfour\n"},  // cut inside "two": starts at the next line
                                                   {11, "four\n"},
                                                   {3, ""}})
    EXPECT_EQ(read_tail({dir / "a", dir / "missing", dir / "b"}, c.limit), c.tail) << c.limit;
  fs::create_symlink(dir / "a", dir / "link");
  EXPECT_EQ(read_tail({dir / "link"}, 100), "") << "links are not followed";
}

std::string noise(std::size_t size) {
  // A fixed seed gives the same bytes each run; random bytes hardly compress, so 256 KiB of them
  // still overruns the 64 KiB limit.
  std::mt19937 random(7);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file-size limit stands in for a full disk: writes past it fail with EFBIG as they would with ENOSPC.
TEST(BundleWrite, AFullDiskLeavesNothingAndKeepsAnEarlierFile) {
  TempDir dir;
  const fs::path target = dir / "bundle.zip";
  write_file(target, "an earlier bundle");
  const std::vector<BundleEntry> entries = {{"logs/big.log", noise(256 << 10)}};

  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the
  // process; the limit and the handler are both restored right after the call.
  auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 64 << 10;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const Status written = write_bundle(target, entries, {});
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "导出诊断包失败：磁盘空间不足");
  // The earlier bundle is the only file left and unchanged, so a failed write neither replaces it
  // nor leaves a temporary file behind.
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"bundle.zip"});
  EXPECT_EQ(testing::read_file(target), "an earlier bundle");
}

TEST(BundleWrite, AFolderThatCannotTakeItSaysWhy) {
  TempDir dir;
  EXPECT_EQ(write_bundle(dir / "missing" / "b.zip", {}, {}).error(), "导出诊断包失败：所选文件夹不存在");
  fs::create_directories(dir / "locked");
  // The folder can be read and entered but not written.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  // Root writes into any folder: this thread's file access then counts as nobody's.
  const bool root = ::geteuid() == 0;
  // setfsuid changes only the ids used for file access checks; 65534 is set and undone around this
  // one call so TempDir can still clean up as root.
  if (root) ::setfsuid(65534);
  const Status written = write_bundle(dir / "locked" / "b.zip", {{"a", "b"}}, {});
  if (root) ::setfsuid(0);
  EXPECT_EQ(written.error(), "导出诊断包失败：没有写入所选文件夹的权限");
  // The refused write created nothing in the folder.
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

}  // namespace
}  // namespace nv::diagnostics
