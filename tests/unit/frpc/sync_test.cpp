/*
 * Checks the tunnel configuration sync helpers: the URL built from a base URL, trimming of Unicode
 * whitespace, the judgement of a backend answer body as either configuration text or an error
 * message, and the frpc_sync refusals for a missing session key, an http base URL and an
 * unreachable server.
 */
#include <gtest/gtest.h>

#include "frpc/sync.h"
#include "unit/frpc/supervisor_fixture.h"

namespace nv::frpc {
namespace {

TEST(ConfigSync, UrlDropsTrailingSlashes) {
  EXPECT_EQ(tunnel_config_url("https://api.x.localhost"), "https://api.x.localhost/user/tunnel/config");
  // Every trailing slash is removed before the fixed path is appended.
  EXPECT_EQ(tunnel_config_url("https://api.x.localhost//"), "https://api.x.localhost/user/tunnel/config");
  // Besides ASCII whitespace the trim removes ideographic, no-break and line-separator spaces at
  // both ends, but keeps inner spaces.
  EXPECT_EQ(trim_unicode_space("\u3000\u00a0 a b\t\r\n\u2028"), "a b");
  EXPECT_EQ(trim_unicode_space("\u3000\n"), "");
}

TEST(ConfigSync, AnswerBodies) {
  struct Row {
    const char* body;
    std::optional<std::string> config;  // nullopt: refused with `error`
    std::string error;
  };
  // A body that parses as a JSON object with a code is judged as an envelope, and anything else is
  // trimmed configuration text. Numeric 30005 or 30001 gives the session-expired marker, a string
  // code falls back to its message, and a missing, empty or non-string message gives the generic
  // failure.
  const Row rows[] = {
      {"  serverAddr = \"n\"\n", "serverAddr = \"n\"", ""},
      {" \n\t ", std::nullopt, "后端返回的 frpc 配置为空"},
      {"", std::nullopt, "后端返回的 frpc 配置为空"},
      {R"({"code":30005,"msg":"登录已失效"})", std::nullopt, "__SESSION_EXPIRED__"},
      {R"({"code":30001})", std::nullopt, "__SESSION_EXPIRED__"},
      {R"({"code":"30005","msg":"字符串码"})", std::nullopt, "字符串码"},
      {R"({"code":10000,"data":"x"})", std::nullopt, "拉取配置失败"},
      {R"({"code":20020,"msg":"隧道配置生成失败"})", std::nullopt, "隧道配置生成失败"},
      {R"({"code":20020,"msg":7})", std::nullopt, "拉取配置失败"},
      {R"({"code":20020,"msg":""})", std::nullopt, "拉取配置失败"},
      {"{ not json = 1", "{ not json = 1", ""},
  };
  for (const auto& row : rows) {
    auto answer = read_config_answer("t1", row.body);
    if (row.config) {
      ASSERT_TRUE(answer.ok()) << row.body << ": " << answer.error();
      EXPECT_EQ(*answer, *row.config);
    } else {
      ASSERT_FALSE(answer.ok()) << row.body;
      EXPECT_EQ(answer.error(), row.error) << row.body;
    }
  }
}

TEST(ConfigSync, RefusedBeforeAnyRequest) {
  testing::CoreFixture f;
  const Json good{{"tunnelId", "t1"}, {"baseUrl", "https://api.norvane.localhost:1"}};
  EXPECT_EQ(f.call("frpc_sync", good).error(), "未登录或登录已失效");
  // A key that was set but is empty is refused like no key at all.
  f.core->session.key.set(std::string());
  EXPECT_EQ(f.call("frpc_sync", good).error(), "未登录或登录已失效");
  f.core->session.key.set(std::string("k"));
  // An http base URL is refused, and nothing is written under the configuration folder.
  auto refused = f.call("frpc_sync", {{"tunnelId", "t1"}, {"baseUrl", "http://api.norvane.localhost"}});
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(std::filesystem::exists(f.tmp / "config" / "frpc"));
  // Nothing listens on port 1: a send failure.
  EXPECT_EQ(f.call("frpc_sync", good).error().rfind("请求失败：", 0), 0u);
}

}  // namespace
}  // namespace nv::frpc
