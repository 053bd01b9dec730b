/*
 * Tests the request channel's gates. check_egress passes only https URLs whose host is a proper
 * subdomain of the service domain, and otherwise names the refused scheme and host.
 * is_blocked_endpoint matches a path whatever its case, percent escapes or doubled slashes.
 * is_method_token checks the HTTP method. plan_api_request runs these checks in turn and builds an
 * ApiCall with headers, timeout and body. The UTF-8 helpers are checked at the end.
 */
#include <gtest/gtest.h>

#include "auth/api_request.h"
#include "auth/egress.h"
#include "base/utf8.h"

namespace nv::auth {
namespace {

constexpr const char* kDomain = "norvane.com";
// Start of every refusal; the lowercased scheme, "://", host and a closing bracket follow.
const std::string kRefused = "出口被拒：仅允许 https 发往 Norvane 域名（";

TEST(Egress, OnlyHttpsToSubdomainsOfTheServiceDomain) {
  struct Row {
    const char* url;
    std::string expected;  // empty: allowed
  };
  const Row rows[] = {
      {"https://api.norvane.com/user/info", ""},
      {"https://a.b.norvane.com/", ""},
      {"https://API.Norvane.COM/user", ""},
      {"https://api.norvane.com:8443/user?x=1", ""},
      {"HTTPS://api.norvane.com/", ""},
      {"http://api.norvane.com/user", kRefused + "http://api.norvane.com）"},
      {"ftp://api.norvane.com/", kRefused + "ftp://api.norvane.com）"},
      {"HTTP://API.Norvane.COM/user", kRefused + "http://api.norvane.com）"},
      {"file:///etc/passwd", kRefused + "file://）"},
      {"https://norvane.com/user", kRefused + "https://norvane.com）"},
      {"https://norvane.com.evil.io/", kRefused + "https://norvane.com.evil.io）"},
      {"https://api.norvane.com.evil.io/", kRefused + "https://api.norvane.com.evil.io）"},
      {"https://evilnorvane.com/", kRefused + "https://evilnorvane.com）"},
      {"https://api.norvane.com@evil.io/", kRefused + "https://evil.io）"},
      {"https://user:pw@api.norvane.com/", ""},
      {"https://[::1]/", kRefused + "https://[::1]）"},
      {"https://127.0.0.1/", kRefused + "https://127.0.0.1）"},
      {"https://api.norvane.com./", kRefused + "https://api.norvane.com.）"},
      {"mailto:ops@norvane.com", kRefused + "mailto://）"},
      {"data:text/plain,hi", kRefused + "data://）"},
      {"JavaScript:alert(1)", kRefused + "javascript://）"},
      {"not a url", "非法的请求地址"},
      {"1http:x", "非法的请求地址"},
      {"", "非法的请求地址"},
      {"https://", "非法的请求地址"},
      {"https://api.norvane.com/ a", "非法的请求地址"},
  };
  for (const auto& row : rows) {
    Status result = check_egress(row.url, kDomain);
    EXPECT_EQ(result ? "" : result.error(), row.expected) << row.url;
  }
}

TEST(Egress, SecretKeyEndpointIsBlockedByPathOnly) {
  struct Row {
    const char* url;
    bool blocked;
  };
  const Row rows[] = {
      {"https://api.norvane.com/account/secretkey", true},
      {"https://api.norvane.com/Account/SecretKey", true},
      {"https://api.norvane.com/v1/ACCOUNT/SECRETKEY/reset", true},
      {"https://api.norvane.com/account/%73ecretkey", true},
      {"https://api.norvane.com//account//secretkey", true},
      {"https://api.norvane.com/user/info?next=/account/secretkey", false},
      {"https://api.norvane.com/user#/account/secretkey", false},
      {"https://api.norvane.com/account/secret", false},
      {"https://api.norvane.com/account", false},
  };
  // Only the path counts: the same words in the query or fragment don't block, and "secret" alone
  // is not enough.
  for (const auto& row : rows) EXPECT_EQ(is_blocked_endpoint(row.url), row.blocked) << row.url;
}

TEST(Egress, MethodTokens) {
  // Letters in any case, digits and token punctuation such as -, _, . and ~ pass; empty text,
  // spaces, control characters, parentheses, slashes and non-ASCII fail.
  for (const char* good : {"GET", "POST", "PATCH", "DELETE", "PROPFIND", "M-SEARCH", "get", "X_Custom.1~"})
    EXPECT_TRUE(is_method_token(good)) << good;
  for (const char* bad : {"", "GET POST", " GET", "GET\r\n", "G(T", "GÉT", "GET/1"})
    EXPECT_FALSE(is_method_token(bad)) << bad;
}

// A valid GET plan input whose fields are overwritten by any given in extra.
Json args(Json extra = Json::object()) {
  Json a = {{"url", "https://api.norvane.com/user/info"}, {"method", "GET"}, {"headers", Json::object()},
            {"body", nullptr}};
  for (auto& [k, v] : extra.items()) a[k] = v;
  return a;
}

// Collects Authorization headers in all three spellings, so a duplicate header would show up as
// two values.
std::vector<std::string> authorization_values(const ApiCall& call) {
  std::vector<std::string> values;
  for (const auto& [name, value] : call.request.headers)
    if (name == "Authorization" || name == "authorization" || name == "AUTHORIZATION") values.push_back(value);
  return values;
}

// The session key is the whole header value with no prefix; signed out, no header is added; a
// caller's Authorization in any case replaces the key rather than joining it.
TEST(ApiRequestPlan, SessionKeyIsTheWholeHeaderUnlessTheCallerSentOne) {
  auto signed_in = plan_api_request(args(), kDomain, "sk-live-1");
  ASSERT_TRUE(signed_in);
  EXPECT_EQ(authorization_values(*signed_in), std::vector<std::string>{"sk-live-1"});

  auto signed_out = plan_api_request(args(), kDomain, std::nullopt);
  ASSERT_TRUE(signed_out);
  EXPECT_TRUE(authorization_values(*signed_out).empty());

  auto callers = plan_api_request(args({{"headers", {{"AUTHORIZATION", "caller"}}}}), kDomain, "sk-live-1");
  ASSERT_TRUE(callers);
  EXPECT_EQ(authorization_values(*callers), std::vector<std::string>{"caller"});
}

// Checks run egress, then blocked endpoint, then method, then timeout, so a bad URL is reported
// over a bad method.
TEST(ApiRequestPlan, FirstFailingStepWins) {
  struct Row {
    const char* name;
    Json extra;
    std::string expected;
  };
  const Row rows[] = {
      {"egress before method", {{"url", "http://api.norvane.com/x"}, {"method", "BAD METHOD"}},
       kRefused + "http://api.norvane.com）"},
      {"blocked before method", {{"url", "https://api.norvane.com/Account/SecretKey"}, {"method", "BAD METHOD"}},
       "该端点不允许经通用请求通道访问"},
      {"method with a space", {{"method", "GE T"}}, "非法 HTTP 方法"},
      {"empty method", {{"method", ""}}, "非法 HTTP 方法"},
      {"negative time-out", {{"timeoutMs", -1}}, "非法的超时时间"},
  };
  for (const auto& row : rows) {
    auto plan = plan_api_request(args(row.extra), kDomain, "sk");
    ASSERT_FALSE(plan) << row.name;
    EXPECT_EQ(plan.error(), row.expected) << row.name;
  }
}

// A missing, zero or null timeoutMs falls back to 15000 ms; a null body stays nullopt while an
// empty string stays "".
TEST(ApiRequestPlan, TimeoutAndBody) {
  struct Row {
    Json extra;
    long timeout_ms;
    std::optional<std::string> body;
  };
  const Row rows[] = {
      {Json::object(), 15000, std::nullopt},
      {{{"timeoutMs", 0}}, 15000, std::nullopt},
      {{{"timeoutMs", nullptr}}, 15000, std::nullopt},
      {{{"timeoutMs", 30000}, {"body", ""}}, 30000, ""},
      {{{"body", "{\"a\":1}"}}, 15000, "{\"a\":1}"},
  };
  for (const auto& row : rows) {
    auto plan = plan_api_request(args(row.extra), kDomain, std::nullopt);
    ASSERT_TRUE(plan) << row.extra.dump();
    EXPECT_EQ(plan->timeout_ms, row.timeout_ms) << row.extra.dump();
    EXPECT_EQ(plan->request.body, row.body) << row.extra.dump();
  }
}

// to_valid_utf8 puts EF BF BD (U+FFFD) in place of a bad byte and leaves valid text unchanged.
TEST(Utf8, LossyDecodingKeepsValidTextAndReplacesTheRest) {
  EXPECT_TRUE(text::is_valid_utf8("诺凡 ok"));
  EXPECT_FALSE(text::is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(text::is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(text::is_valid_utf8("\xE8\xAF"));      // cut short
  EXPECT_EQ(text::to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(text::to_valid_utf8("诺凡"), "诺凡");
}

}  // namespace
}  // namespace nv::auth
