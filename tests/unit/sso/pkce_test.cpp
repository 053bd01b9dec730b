/*
 * Tests the PKCE and login-URL helpers and how exchange answers are judged. It covers base64url
 * without padding, the S256 code challenge, random tokens, build_login_url with form_encode, and
 * judge_exchange_answer. That last function maps a JSON reply to success, rate limit, ban, or
 * failure with a message.
 */
#include <gtest/gtest.h>

#include <set>

#include "sso/exchange.h"
#include "sso/pkce.h"
#include "sso/sign_in.h"

namespace nv::sso {
namespace {

TEST(Pkce, Base64UrlWithoutPadding) {
  // Unpadded output has no '=': 1 byte gives 2 characters, 2 bytes give 3, 3 bytes give 4. The
  // bytes fb ff show '-' and '_' standing in for '+' and '/'.
  const std::pair<std::string, std::string> rows[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff", "-_8"},
  };
  for (const auto& [bytes, encoded] : rows) EXPECT_EQ(base64url(bytes), encoded) << encoded;
}

// RFC 7636 Appendix B: the octets, the verifier they encode to, and its S256 challenge.
TEST(Pkce, Rfc7636AppendixB) {
  const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37, 79, 250, 96,  125, 216, 173, 187, 186,
                                  22,  212, 37,  77,  105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121};
  const std::string verifier = base64url(std::string_view(reinterpret_cast<const char*>(octets), sizeof octets));
  EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(code_challenge(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, RandomTokensAre43Base64UrlCharactersAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto token = random_token();
    ASSERT_TRUE(token);
    // 43 unpadded characters is exactly what 32 bytes encode to.
    EXPECT_EQ(token->size(), 43u);
    EXPECT_EQ(token->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << *token;
    seen.insert(*token);
  }
  // Eight distinct values show that each call draws new randomness.
  EXPECT_EQ(seen.size(), 8u);
}

TEST(LoginUrl, FourParametersInOrderAndOneSlashBeforeLogin) {
  const std::string expected =
      "https://dash.norvane.com/login?app_callback=http%3A%2F%2F127.0.0.1%3A4567%2Fcallback&state=st-1_x"
      "&code_challenge=ch&code_challenge_method=S256";
  // trim_trailing_slashes removes any number of trailing slashes, so build_login_url adds exactly
  // one before login.
  for (const char* base : {"https://dash.norvane.com", "https://dash.norvane.com/", "https://dash.norvane.com///"}) {
    auto url = build_login_url(trim_trailing_slashes(base), 4567, "st-1_x", "ch");
    ASSERT_TRUE(url) << base;
    EXPECT_EQ(*url, expected) << base;
  }
  // form_encode turns a space into '+' and percent-encodes '+', '/' and each UTF-8 byte.
  EXPECT_EQ(form_encode("a b+c/诺"), "a+b%2Bc%2F%E8%AF%BA");

  // Empty, javascript: and file: bases are refused with the prefixed error.
  for (const char* bad : {"", "javascript:alert(1)//", "file:///etc"}) {
    auto url = build_login_url(trim_trailing_slashes(bad), 4567, "s", "c");
    ASSERT_FALSE(url) << bad;
    EXPECT_TRUE(url.error().starts_with("拼接登录地址失败：")) << url.error();
  }
}

TEST(ExchangeAnswer, JudgedByCodeAlone) {
  using Kind = ExchangeOutcome::Kind;
  struct Row {
    const char* body;
    Kind kind;
    std::string text;  // the key on success, the failure text otherwise
  };
  // Only an integer code of 10000 with a non-empty string in data succeeds; with code 10000, an
  // empty, missing or non-string data gets the missing-key message. 20009 and 20012 map to rate
  // limit and ban with empty text. Any other reply fails with msg when msg is a non-empty string,
  // else with the generic text. A string or fractional code never counts as 10000.
  const Row rows[] = {
      {R"({"code":10000,"msg":"ok","data":"sk-1"})", Kind::Success, "sk-1"},
      {R"({"code":10000,"data":""})", Kind::Failed, "兑换失败：响应缺少密钥"},
      {R"({"code":10000})", Kind::Failed, "兑换失败：响应缺少密钥"},
      {R"({"code":10000,"data":{"key":"sk"}})", Kind::Failed, "兑换失败：响应缺少密钥"},
      {R"({"code":20009,"msg":"操作太频繁"})", Kind::RateLimited, ""},
      {R"({"code":20012})", Kind::Banned, ""},
      {R"({"code":40001,"msg":"授权码已失效"})", Kind::Failed, "授权码已失效"},
      {R"({"code":40001,"msg":7})", Kind::Failed, "兑换失败"},
      {R"({"code":40001,"msg":""})", Kind::Failed, "兑换失败"},
      {R"({"code":40001})", Kind::Failed, "兑换失败"},
      {R"({"code":"10000","data":"sk"})", Kind::Failed, "兑换失败"},
      {R"({"code":10000.5,"data":"sk"})", Kind::Failed, "兑换失败"},
      {R"({"msg":"服务维护中"})", Kind::Failed, "服务维护中"},
      {R"([10000,"sk"])", Kind::Failed, "兑换失败"},
  };
  for (const auto& row : rows) {
    const ExchangeOutcome outcome = judge_exchange_answer(row.body);
    EXPECT_EQ(outcome.kind, row.kind) << row.body;
    EXPECT_EQ(row.kind == Kind::Success ? outcome.secret_key : outcome.failure, row.text) << row.body;
    if (row.kind != Kind::Success) EXPECT_TRUE(outcome.secret_key.empty()) << row.body;
  }
}

TEST(ExchangeAnswer, UnparseableBodiesFailWithoutQuotingThem) {
  // The last body is cut-off JSON that contains a key, so the failure text must not echo the body.
  for (const char* body : {"<html>502 Bad Gateway</html>", "", R"({"code":10000,"data":"sk-secret-12345)"}) {
    const ExchangeOutcome outcome = judge_exchange_answer(body);
    EXPECT_EQ(outcome.kind, ExchangeOutcome::Kind::Failed) << body;
    EXPECT_TRUE(outcome.failure.starts_with("解析响应失败：")) << outcome.failure;
    EXPECT_EQ(outcome.failure.find("sk-secret"), std::string::npos) << outcome.failure;
  }
}

}  // namespace
}  // namespace nv::sso
