/*
 * Tests the SSO callback helpers. parse_callback_request_line classifies a raw HTTP request line
 * and extracts code, state and error. judge_callback compares those with the expected state and
 * gives an error code or none. render_result_page builds the success or the failure page. The rows
 * pin down the edge cases of each.
 */
#include <gtest/gtest.h>

#include "sso/callback_request.h"
#include "sso/result_page.h"

namespace nv::sso {
namespace {

using Opt = std::optional<std::string>;

TEST(CallbackRequest, RequestLines) {
  struct Row {
    std::string line;
    RequestKind kind;
    Opt code, state, error;
  };
  const auto bad = RequestKind::BadRequest;
  const auto other = RequestKind::NotCallback;
  const auto callback = RequestKind::Callback;
  // The rows show these rules. Tabs separate words just as spaces do, and a trailing CR is
  // ignored. The last duplicate of a parameter wins. '+' becomes a space while %2B stays '+'. A
  // key without '=' gives an empty value. A bad escape is replaced but %zz is kept as written. A
  // fragment ends the path before any query. The path must be exactly /callback. Raw non-ASCII
  // bytes or an embedded NUL make the line a bad request.
  const Row rows[] = {
      {"GET /callback?code=abc&state=s1 HTTP/1.1\r", callback, "abc", "s1", {}},
      {"GET\t/callback?state=s1&error=conflict\tHTTP/1.1", callback, {}, "s1", "conflict"},
      {"GET /callback HTTP/1.1", callback, {}, {}, {}},
      {"GET /callback?state=a&state=b&code=1&code=2 HTTP/1.1", callback, "2", "b", {}},
      {"GET /callback?code=a%2Bb+c&state=%E8%AF%BA HTTP/1.1", callback, "a+b c", "诺", {}},
      {"GET /callback?code=%FF%zz&state=s HTTP/1.1", callback, "\xEF\xBF\xBD%zz", "s", {}},
      {"GET /callback?code&state= HTTP/1.1", callback, "", "", {}},
      {"GET /callback#x?code=1 HTTP/1.1", callback, {}, {}, {}},
      {"GET /favicon.ico HTTP/1.1", other, {}, {}, {}},
      {"GET / HTTP/1.1", other, {}, {}, {}},
      {"GET /callback/ HTTP/1.1", other, {}, {}, {}},
      {"GET /Callback?code=1 HTTP/1.1", other, {}, {}, {}},
      {"GET //callback?code=1 HTTP/1.1", other, {}, {}, {}},
      {"", bad, {}, {}, {}},
      {"GET", bad, {}, {}, {}},
      {"   \r", bad, {}, {}, {}},
      {"GET callback HTTP/1.1", bad, {}, {}, {}},
      {"GET /callback?code=\xff HTTP/1.1", bad, {}, {}, {}},
      {std::string("GET /call\0back HTTP/1.1", 23), bad, {}, {}, {}},
  };
  for (const auto& row : rows) {
    const CallbackRequest request = parse_callback_request_line(row.line);
    EXPECT_EQ(request.kind, row.kind) << row.line;
    EXPECT_EQ(request.params.code, row.code) << row.line;
    EXPECT_EQ(request.params.state, row.state) << row.line;
    EXPECT_EQ(request.params.error, row.error) << row.line;
  }
}

TEST(CallbackRequest, DecisionOrderPutsTheStateFirst) {
  struct Row {
    const char* name;
    CallbackParams params;
    Opt expected;
  };
  // The state is compared exactly and before anything else, so a wrong state hides any error. Four
  // known errors pass through unchanged. Any other error, an empty error, or a missing code
  // becomes failed.
  const Row rows[] = {
      {"all good", {"c1", "s1", {}}, {}},
      {"state missing", {"c1", {}, {}}, "state_mismatch"},
      {"state differs in case", {"c1", "S1", {}}, "state_mismatch"},
      {"wrong state beats error", {{}, "s2", "conflict"}, "state_mismatch"},
      {"rate_limited", {"c1", "s1", "rate_limited"}, "rate_limited"},
      {"conflict", {{}, "s1", "conflict"}, "conflict"},
      {"banned", {{}, "s1", "banned"}, "banned"},
      {"failed", {{}, "s1", "failed"}, "failed"},
      {"unknown error", {"c1", "s1", "access_denied"}, "failed"},
      {"empty error", {"c1", "s1", ""}, "failed"},
      {"code missing", {{}, "s1", {}}, "failed"},
  };
  // "s1" is the state the caller expects, matching the rows judged good.
  for (const auto& row : rows) EXPECT_EQ(judge_callback(row.params, "s1"), row.expected) << row.name;
}

TEST(ResultPage, FixedTextsStatesAndCloseScript) {
  const std::string ok = render_result_page(true);
  const std::string failed = render_result_page(false);
  for (const char* text : {"state-ok", "<title>Norvane · 登录成功</title>", "客户端将自动进入控制台，本页面即将自动关闭",
                           "客户端将自动进入控制台，您可以关闭此页面", "1800", "400", "window.close()", "#12a150",
                           "#e7f7ee", "prefers-reduced-motion: reduce", "诺凡内网穿透"})
    EXPECT_NE(ok.find(text), std::string::npos) << text;
  for (const char* text : {"state-fail", "<title>Norvane · 登录失败</title>", "授权未完成，请返回 Norvane 客户端重新尝试",
                           "#e5484d", "#fdecec"})
    EXPECT_NE(failed.find(text), std::string::npos) << text;
  for (const std::string* page : {&ok, &failed}) {
    // A leftover "{{" would mean a template slot was not filled.
    EXPECT_EQ(page->find("{{"), std::string::npos);
    EXPECT_EQ(page->find("src=\"http"), std::string::npos) << "no external resources";
    EXPECT_EQ(page->find("href=\"http"), std::string::npos) << "no external resources";
  }
}

}  // namespace
}  // namespace nv::sso
