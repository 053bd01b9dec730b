/*
 * Tests the update manifest parser, the semantic-version comparison and the download guard.
 * parse_manifest turns JSON text into either a manifest or an error text. The manifest holds the
 * version, the notes and the url and signature of this platform's entry. is_newer decides whether
 * an offered version outranks the running one. download_text must refuse every URL in its list:
 * plain HTTP, a foreign host, a host that only starts with the service domain, and a file URL.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/download.h"

namespace nv::update {
namespace {

TEST(Manifest, ReadsThisPlatformsPackage) {
  // The result carries the linux-x86_64 url and signature, so the parser selects that entry from
  // platforms and ignores the windows one.
  auto m = parse_manifest(R"({"version":"2.1.0","notes":"- 修复","pub_date":"2026-12-01T00:00:00Z",
    "platforms":{"windows-x86_64":{"url":"https://w","signature":"W"},
                 "linux-x86_64":{"url":"https://download.norvane.com/n-2.1.0.tar.gz","signature":"U0lH"}}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "2.1.0");
  EXPECT_EQ(m->notes, "- 修复");
  EXPECT_EQ(m->url, "https://download.norvane.com/n-2.1.0.tar.gz");
  EXPECT_EQ(m->signature, "U0lH");
}

TEST(Manifest, RefusesWhatCannotBeInstalled) {
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "不是有效的 JSON"},
      {R"([1])", "不是有效的 JSON"},
      {R"({"platforms":{}})", "版本号"},
      {R"({"version":"latest","platforms":{}})", "版本号"},
      {R"({"version":"2.1.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})", "linux-x86_64"},
      {R"({"version":"2.1.0","platforms":{"linux-x86_64":{"url":"","signature":"s"}}})", "地址或签名"},
      {R"({"version":"2.1.0","platforms":{"linux-x86_64":{"url":"u"}}})", "地址或签名"},
  };
  // Each refusal is matched as a substring, so the error may wrap it in more text. The cases cover
  // non-JSON text, a JSON array, a missing or non-numeric version, no linux-x86_64 entry, and an
  // empty or absent url or signature.
  for (const auto& [text, refusal] : cases) {
    auto m = parse_manifest(text);
    ASSERT_FALSE(m) << text;
    EXPECT_NE(m.error().find(refusal), std::string::npos) << m.error();
  }
}

TEST(SemanticVersion, OrdersByPrecedence) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  };
  // Numeric fields compare as numbers (2.10.0 beats 2.9.9) and a leading v is accepted. A
  // pre-release ranks below its release, and rc.10 beats rc.9 numerically. An alphanumeric
  // identifier beats a numeric one (rc.1 over 1), and build metadata is ignored. Two or four
  // fields, a leading zero, empty text or garbage on either side give false.
  const Case cases[] = {
      {"2.0.6", "2.0.5", true},       {"2.0.5", "2.0.5", false},       {"2.0.4", "2.0.5", false},
      {"2.10.0", "2.9.9", true},      {"10.0.0", "9.99.99", true},     {"v2.0.6", "2.0.5", true},
      {"2.0.6-beta.1", "2.0.5", true}, {"2.0.6-beta.1", "2.0.6", false}, {"2.0.6", "2.0.6-rc.1", true},
      {"2.0.6-rc.10", "2.0.6-rc.9", true}, {"2.0.6-rc.1", "2.0.6-1", true}, {"2.0.6+build.7", "2.0.6", false},
      {"2.0", "1.0.0", false},        {"02.0.0", "1.0.0", false},      {"2.0.0.1", "1.0.0", false},
      {"", "1.0.0", false},           {"2.0.0", "garbage", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.offered, c.running), c.newer) << c.offered << " vs " << c.running;
}

TEST(Download, GoesOnlyToTheServiceOverHttps) {
  AppConfig config;
  config.service_domain = "norvane.localhost";
  for (const char* url : {"http://download.norvane.localhost/x", "https://evil.example/x",
                          "https://norvane.localhost.evil.example/x", "file:///etc/passwd"}) {
    auto got = download_text(config, url);
    EXPECT_FALSE(got) << url;
  }
}

}  // namespace
}  // namespace nv::update
