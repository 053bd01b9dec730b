// The updater against the stand-in's download host over real HTTPS: what it serves
// (good, tampered, cut short, oversized, without a length, signed but unable to run) and
// how its manifest fails.
#include <gtest/gtest.h>

#include "support/dev_service.h"
#include "unit/fakes/temp_dir.h"
#include "unit/update/update_fixture.h"
#include "update/updater.h"

namespace nv::update {
namespace {
using namespace nv::testing;
namespace fs = std::filesystem;

constexpr char kManifestUrl[] = "https://download.norvane.localhost:18443/client/linux/latest.json";

// A fresh service state and installed tree per use; the tree holds versions 2.0.4 and 2.0.5 with
// current pointing at 2.0.5.
struct UpdateHost {
  test::DevService& service = test::DevService::get();
  InstalledTree tree;
  fs::path package = tree.dir / "b.tar.gz";
  AppConfig config;
  UpdateSettings settings;

  UpdateHost() {
    service.reset();
    // Any published update is cleared here and again in the destructor.
    service.control("DELETE", "/__dev/update");
    config.dev_ca_file = service.ca_file;
    // With 2.0.5 installed, the published 2.0.6 counts as newer.
    config.version = "2.0.5";
    // The manifest URL and the key the service reports for its update signatures.
    settings = {kManifestUrl, service.control("GET", "/__dev/update")["key"].get<std::string>()};
  }
  ~UpdateHost() { service.control("DELETE", "/__dev/update"); }

  // Writes the package tarball and publishes it as 2.0.6; the variant tells the host how to alter
  // what it serves.
  void publish(const Json& variant, const std::vector<TarEntry>& entries = program_package("2.0.6")) {
    write_tarball(package, entries);
    service.control("POST", "/__dev/update/publish",
                    {{"version", "2.0.6"}, {"package_path", package.string()}, {"variant", variant}});
  }
};

TEST(UpdateDownload, InstallsWhatTheHostServesOnlyWhenWholeAndSigned) {
  struct Case {
    const char* name;
    Json variant;
    const char* refusal;  // nullptr: installed
    bool length_known;
    std::vector<TarEntry> package = program_package("2.0.6");
  };
  // Signed with the trusted key, yet its program could not start after the relaunch.
  const std::string random_bytes = "\x7f" "ELG\x02\x01\x9c\x33 not a program \xe1\x05";
  const Case cases[] = {
      {"good", nullptr, nullptr, true},
      {"no length", "no_length", nullptr, false},
      {"truncated", "truncated", "下载更新失败：下载不完整", true},
      {"oversized", "oversized", "下载更新失败：文件过大", true},
      {"package byte", "package_byte", "更新包签名校验失败：", true},
      {"signature byte", "signature_byte", "更新包签名校验失败：", true},
      {"trusted comment", "trusted_comment", "更新包签名校验失败：", true},
      {"other key", "other_key", "更新包签名校验失败：", true},
      {"legacy", "legacy", "更新包签名校验失败：", true},
      {"program without the execute bit", nullptr, "更新包无效：程序文件没有执行权限", true,
       program_package("2.0.6", test_program(), 0644)},
      {"program of random bytes", nullptr, "更新包无效：程序不是适用于本机的可执行文件", true,
       program_package("2.0.6", random_bytes)},
      {"links that leave the package once resolved", nullptr, "更新包无效：更新包含有指向包外的链接 y", true,
       with_entries(program_package("2.0.6"),
                    {{"x", "", AE_IFDIR}, {"x/b", "", AE_IFLNK, ".."}, {"y", "", AE_IFLNK, "x/b/../.."}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateHost host;
    host.publish(c.variant, c.package);
    auto offered = check_for_update(host.config, host.settings);
    ASSERT_TRUE(offered) << offered.error();
    ASSERT_TRUE(offered->has_value());

    // Starts at 1 so a started callback given no length visibly turns it into nullopt.
    std::optional<std::uint64_t> total = 1;
    std::uint64_t received = 0;
    InstallEvents events;
    events.download.started = [&](std::optional<std::uint64_t> t) { total = t; };
    // Progress chunks are summed; on success they must add up to the package size.
    events.download.progress = [&](std::uint64_t n) { received += n; };
    const Status installed = download_and_install(host.config, host.settings, **offered, host.tree.installation(), events);

    if (!c.refusal) {
      ASSERT_TRUE(installed) << installed.error();
      EXPECT_EQ(host.tree.current(), "2.0.6");
      EXPECT_EQ(total.has_value(), c.length_known);
      EXPECT_EQ(received, fs::file_size(host.package));
      continue;
    }
    ASSERT_FALSE(installed);
    // rfind with position 0 tests that the error starts with the expected refusal text.
    EXPECT_EQ(installed.error().rfind(c.refusal, 0), 0u) << installed.error();
    // After any refusal 2.0.5 stays current and its program keeps its old contents.
    EXPECT_EQ(host.tree.current(), "2.0.5");
    EXPECT_EQ(read_file(host.tree.root / "2.0.5" / "norvane"), "old");
    // Nothing of the refused package is left beside the installation, not even its staging folder.
    EXPECT_EQ(host.tree.entries(), (std::vector<std::string>{"2.0.4", "2.0.5", "current"}));
  }
}

TEST(UpdateDownload, AFailingManifestIsAFailedCheckAndTheSameVersionIsNoUpdate) {
  UpdateHost host;
  host.publish(nullptr);
  // Each manifest failure, including excessive nesting, must be a failed check with the common
  // prefix.
  for (const char* failure : {"server_error", "not_json", "no_platform", "deep"}) {
    SCOPED_TRACE(failure);
    host.service.control("POST", "/__dev/update/manifest", {{"fail", failure}});
    auto checked = check_for_update(host.config, host.settings);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().rfind("检查更新失败：", 0), 0u) << checked.error();
    // 400,000 levels once ended the program here.
    if (failure == std::string("deep")) EXPECT_EQ(checked.error(), "检查更新失败：更新清单嵌套过深：超过 32 层");
  }
  // With failures cleared and 2.0.6 installed, the check succeeds but offers nothing.
  host.service.control("POST", "/__dev/update/manifest", {{"fail", nullptr}});
  host.config.version = "2.0.6";
  auto same = check_for_update(host.config, host.settings);
  ASSERT_TRUE(same) << same.error();
  EXPECT_FALSE(same->has_value());
}

}  // namespace
}  // namespace nv::update
