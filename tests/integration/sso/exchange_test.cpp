#include <gtest/gtest.h>

#include <curl/curl.h>

#include <thread>

#include "auth/session_store.h"
#include "integration/auth/harness.h"
#include "sso/exchange.h"
#include "unit/sso/loopback_client.h"

namespace nv::sso {
namespace {

using testing::eventually;
using testing::ServiceHarness;

// Plays the system browser: follows the dashboard's redirect back to the loopback listener.
class FollowingBrowser : public platform::Opener {
 public:
  // Blocks until every visit thread ends, at most about the 20 s curl timeout each.
  ~FollowingBrowser() override {
    for (auto& t : visits_) t.join();
  }
  Status open_url(const std::string& url) override {
    // The URL is captured by value because the thread outlives this call.
    visits_.emplace_back([url] {
      CURL* curl = curl_easy_init();
      std::string page;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      // Following redirects is what carries the visit from the dashboard back to the loopback
      // listener.
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
      // The unary plus turns the captureless lambda into a plain function pointer, the type curl
      // expects for this option.
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
        static_cast<std::string*>(out)->append(d, s * n);
        return s * n;
      });
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
      // The curl result is not checked; the outcome is observed through the events the host emits.
      curl_easy_perform(curl);
      curl_easy_cleanup(curl);
    });
    // Reports success at once, before the visit has run.
    return ok_status();
  }
  Status open_folder(const std::filesystem::path&) override { return ok_status(); }
  Status reveal_file(const std::filesystem::path&) override { return ok_status(); }

 private:
  std::vector<std::thread> visits_;
};

struct BrowserHarness : ServiceHarness {
  BrowserHarness() : ServiceHarness(std::make_unique<FollowingBrowser>()) {
    // The scenario is set for every harness, before sign-in begins.
    service.control("POST", "/__dev/scenario", {{"auto_authorize", true}});
  }
  CommandResult begin() {
    return call("sso_begin", {{"dashboardUrl", service.dash_base + "/"}, {"apiUrl", service.api_base + "/"}});
  }
  // Settled once either outcome event has been emitted.
  bool settled() { return !host.emitted("session-restored").empty() || !host.emitted("sso-error").empty(); }
  std::vector<std::string> sso_errors() {
    std::vector<std::string> codes;
    // The code field of each sso-error payload, in emission order.
    for (const auto& e : host.emitted("sso-error")) codes.push_back(e.payload.at("code"));
    return codes;
  }
};

// Service and account under which the secret key is stored.
const std::pair<std::string, std::string> kItem{"com.norvane.client", "secret_key"};

TEST(BrowserSignIn, AuthorizedCodeBecomesTheStoredSessionAndShowsTheConsole) {
  BrowserHarness h;
  ASSERT_TRUE(h.begin());
  ASSERT_TRUE(eventually([&] { return h.settled(); }));
  ASSERT_TRUE(h.sso_errors().empty()) << h.sso_errors()[0];
  EXPECT_EQ(h.host.emitted("session-restored").size(), 1u);

  const auto key = auth::current_secret_key(h.core->session);
  ASSERT_TRUE(key && !key->empty());
  EXPECT_EQ(h.store->items.at(kItem), *key);
  EXPECT_EQ(h.core->last_active.get(), "console");
  // The service's state dump contains the key, so the stored key is one the service issued.
  EXPECT_TRUE(h.service.control("GET", "/__dev/state").dump().find(*key) != std::string::npos)
      << "the service issued this key";

  const Json exchange = h.requests("/public/oidc/exchange");
  ASSERT_EQ(exchange.size(), 1u);
  // The exchange request went out without an authorization header.
  EXPECT_TRUE(exchange[0]["authorization"].is_null()) << "the exchange is sent without a key";
  // The stored key works: a user route answers with code 10000.
  auto works = h.api("GET", "/user/userInfo");
  ASSERT_TRUE(works);
  EXPECT_EQ(Json::parse(works->at("body").get<std::string>())["code"], 10000);
}

TEST(BrowserSignIn, AKeyThatCannotBeStoredLeavesTheProgramSignedOut) {
  BrowserHarness h;
  // The secret store refuses writes, so sign-in must fail with "failed", keep no key in memory and
  // leave the login page active.
  h.store->write_error = "collection is locked";
  ASSERT_TRUE(h.begin());
  ASSERT_TRUE(eventually([&] { return h.settled(); }));
  EXPECT_EQ(h.sso_errors(), std::vector<std::string>{"failed"});
  EXPECT_TRUE(h.host.emitted("session-restored").empty());
  EXPECT_EQ(auth::current_secret_key(h.core->session), std::nullopt);
  EXPECT_EQ(h.store->items.count(kItem), 0u);
  EXPECT_EQ(h.core->last_active.get(), "login");
}

TEST(BrowserSignIn, ServiceRefusalsBecomeSsoErrors) {
  struct Row {
    const char* scenario;
    const char* code;
  };
  const Row rows[] = {
      {"rate_limited", "rate_limited"},
      {"banned", "banned"},
      {"failed", "failed"},
      {"missing_key", "failed"},
  };
  for (const auto& row : rows) {
    // A fresh harness per row, so the scenario and emitted events of one row do not reach the
    // next; missing_key also maps to "failed".
    BrowserHarness h;
    h.service.control("POST", "/__dev/scenario", {{"exchange", row.scenario}});
    ASSERT_TRUE(h.begin()) << row.scenario;
    ASSERT_TRUE(eventually([&] { return h.settled(); })) << row.scenario;
    EXPECT_EQ(h.sso_errors(), std::vector<std::string>{row.code}) << row.scenario;
    EXPECT_EQ(auth::current_secret_key(h.core->session), std::nullopt) << row.scenario;
    EXPECT_TRUE(h.store->items.empty()) << row.scenario;
  }
}

TEST(CodeExchange, OutcomesAgainstTheService) {
  ServiceHarness h;
  const std::string api = h.service.api_base + "/";

  // A code the service never issued is refused with the invalid or expired message.
  auto refused = request_secret_key(h.core->config, api, "no-such-code", "verifier");
  EXPECT_EQ(refused.kind, ExchangeOutcome::Kind::Failed);
  EXPECT_EQ(refused.failure, "授权码无效或已过期");

  h.service.control("POST", "/__dev/scenario", {{"exchange", "failed"}});
  auto failed = request_secret_key(h.core->config, api, "c", "v");
  EXPECT_EQ(failed.failure, "服务暂时不可用，请稍后重试");

  // A host outside the allowed ones is refused by the egress check, with its own message prefix.
  auto outside = request_secret_key(h.core->config, "https://api.example.com", "c", "v");
  EXPECT_TRUE(outside.failure.starts_with("出口被拒：")) << outside.failure;

  // Nothing listens on port 1, so the request itself fails.
  auto nobody = request_secret_key(h.core->config, "https://nothing.norvane.localhost:1", "c", "v");
  EXPECT_TRUE(nobody.failure.starts_with("兑换请求失败：")) << nobody.failure;

  const Json log = h.requests("/public/oidc/exchange");
  ASSERT_FALSE(log.empty());
  // The first logged exchange is the unknown-code one; its body carries the code and verifier as
  // JSON.
  EXPECT_EQ(Json::parse(log[0]["body"].get<std::string>()), (Json{{"code", "no-such-code"}, {"code_verifier", "verifier"}}));
}

}  // namespace
}  // namespace nv::sso
