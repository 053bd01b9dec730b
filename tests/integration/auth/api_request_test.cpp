/*
 * Integration tests of the api_request command against the running dev service over HTTPS. They
 * check which Authorization header goes out, and that the method and body pass through unchanged.
 * They check that any HTTP status comes back as a successful result carrying its body, and which
 * requests are refused before sending and with what message. They also check that held requests do
 * not delay a quick one. Most tests read the service's own request log to see what actually
 * reached it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "integration/auth/harness.h"

namespace nv {
namespace {

using testing::kSeedKey;
using testing::ServiceHarness;

// Parses the JSON envelope carried as a string in the reply's body. It dereferences the result, so
// it expects a successful one.
Json envelope(const CommandResult& result) { return Json::parse(result->at("body").get<std::string>()); }

TEST(ApiRequestOverHttps, TheSessionKeyIsTheWholeAuthorizationHeader) {
  ServiceHarness h;
  h.core->session.key.set(kSeedKey);
  auto signed_in = h.api("GET", "/user/userInfo");
  ASSERT_TRUE(signed_in) << signed_in.error();
  EXPECT_EQ(signed_in->at("status"), 200);
  EXPECT_EQ(envelope(signed_in)["code"], 10000);

  // A caller's Authorization header, even in mixed letter case, goes out as given. The service
  // answers 30005 for that unknown key, and its log records the caller's value.
  auto callers = h.api("GET", "/user/userInfo", {{"headers", {{"AuThOrIzAtIoN", "nvk_someone_else"}}}});
  ASSERT_TRUE(callers) << callers.error();
  EXPECT_EQ(envelope(callers)["code"], 30005) << "the caller's header went out instead of the session key";

  // With no session key, no Authorization header is added and the service answers 30001.
  h.core->session.key.set(std::nullopt);
  auto signed_out = h.api("GET", "/user/userInfo");
  ASSERT_TRUE(signed_out) << signed_out.error();
  EXPECT_EQ(envelope(signed_out)["code"], 30001);

  // The log keeps all three requests in order, so each request's header can be checked by index.
  const Json log = h.requests("/user/userInfo");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["authorization"], kSeedKey);
  EXPECT_EQ(log[1]["authorization"], "nvk_someone_else");
  EXPECT_TRUE(log[2]["authorization"].is_null()) << "signed out: no Authorization at all";
}

TEST(ApiRequestOverHttps, BodyGoesOutByteForByteWithTheCallersContentType) {
  ServiceHarness h;
  h.core->session.key.set(kSeedKey);
  // The body holds non-ASCII text, so comparing the logged body shows the UTF-8 bytes were sent
  // unchanged.
  const std::string body = R"({"tun_id":1001,"tun_name":"家里的 NAS"})";
  auto renamed = h.api("PATCH", "/user/tunnel",
                       {{"headers", {{"Content-Type", "application/json"}}}, {"body", body}, {"timeoutMs", 30000}});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(envelope(renamed)["code"], 10000) << renamed->dump();
  const Json log = h.requests("/user/tunnel");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "PATCH");
  EXPECT_EQ(log[0]["body"], body);
}

TEST(ApiRequestOverHttps, EveryStatusIsASuccessWithItsBody) {
  ServiceHarness h;
  h.core->session.key.set(kSeedKey);
  // The server_error scenario makes the config endpoint answer 500 with a non-JSON body (the check
  // looks for '<'). The command still succeeds and hands back status and body.
  h.service.control("POST", "/__dev/scenario", {{"config", "server_error"}});
  auto html = h.api("GET", "/user/tunnel/config?tunnel_id=1001");
  ASSERT_TRUE(html) << html.error();
  EXPECT_EQ(html->at("status"), 500);
  EXPECT_NE(html->at("body").get<std::string>().find("<"), std::string::npos) << html->dump();

  // An unknown path gives a status of 400 or more, still as a successful result.
  auto unknown = h.api("GET", "/no/such/endpoint");
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_GE(unknown->at("status").get<int>(), 400);
}

TEST(ApiRequestOverHttps, FailuresBeforeAndDuringTheSend) {
  ServiceHarness h;
  h.core->session.key.set(kSeedKey);
  // dashChart is held for 5000 ms while the request allows only 300 ms. The timeout fires and the
  // error carries the request-failure prefix.
  h.service.control("POST", "/__dev/scenario", {{"delay", {{"/user/dashChart", 5000}}}});
  auto slow = h.api("GET", "/user/dashChart", {{"timeoutMs", 300}});
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().starts_with("请求失败：")) << slow.error();

  // This endpoint is refused with a fixed message, and the service's log for it stays empty.
  auto blocked = h.api("GET", "/Account/SecretKey");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "该端点不允许经通用请求通道访问");
  EXPECT_TRUE(h.requests("/account/secretkey").empty()) << "nothing was sent";

  // This request is built by hand because api() always uses the https base. A plain http URL to
  // the API host is refused at the egress check.
  auto plain = h.call("api_request", {{"url", "http://api.norvane.localhost:18443/user/userInfo"},
                                      {"method", "GET"},
                                      {"headers", Json::object()},
                                      {"body", nullptr}});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "出口被拒：仅允许 https 发往 Norvane 域名（http://api.norvane.localhost）");

  // A space in the method is refused as an illegal method.
  auto spaced = h.api("GE T", "/user/userInfo");
  ASSERT_FALSE(spaced);
  EXPECT_EQ(spaced.error(), "非法 HTTP 方法");

  // A CR LF inside a header value would start a second header. The send fails, and nothing reaches
  // the service.
  auto injected = h.api("GET", "/user/userInfo", {{"headers", {{"X-Trace", "a\r\nAuthorization: forged"}}}});
  ASSERT_FALSE(injected);
  EXPECT_TRUE(injected.error().starts_with("请求失败：")) << injected.error();
  EXPECT_TRUE(h.requests("/user/userInfo").empty());
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// Blocking work must not queue: requests held open by the service leave a
// quick one, made after them, to be answered at once.
TEST(ApiRequestOverHttps, HeldRequestsDoNotDelayAQuickOne) {
  ServiceHarness h;
  h.core->session.key.set(kSeedKey);
  // The delay is scaled by test::time_scale(). At a scale of 1 the held requests take 4000 ms, and
  // the quick one gets 2000 ms.
  const int held_ms = static_cast<int>(4000 * test::time_scale());
  h.service.control("POST", "/__dev/scenario", {{"delay", {{"/user/dashChart", held_ms}}}});

  std::mutex m;
  std::condition_variable changed;
  std::vector<std::string> answered;  // in the order the replies came
  auto request = [&](const std::string& name, const std::string& path, int timeout_ms) {
    Json args = {{"url", h.service.api_base + path}, {"method", "GET"}, {"headers", Json::object()},
                 {"timeoutMs", timeout_ms}};
    // dispatch_command returns before the reply. Each reply appends its name, or its name plus the
    // failure, under the mutex and wakes the waiter.
    dispatch_command(*h.core, "api_request", args, "console", [&, name](CommandResult r) {
      std::lock_guard lock(m);
      answered.push_back(name + (r && r->at("status") == 200 ? "" : " failed: " + (r ? r->dump() : r.error())));
      changed.notify_all();
    });
  };
  // The held requests get three times the delay as their timeout, so they end with 200 after the
  // quick one.
  for (int i = 0; i < 10; ++i) request("held", "/user/dashChart", 3 * held_ms);
  // The ten are on the wire before the quick one is asked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The quick request's timeout is half the delay. If it waited behind the held ones, it would
  // time out and be recorded as failed.
  request("quick", "/user/userInfo", held_ms / 2);

  std::unique_lock lock(m);
  // Waits up to five delays for all eleven replies. The quick reply must come first, and all ten
  // held ones must succeed.
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(5 * held_ms), [&] { return answered.size() == 11; }))
      << answered.size();
  EXPECT_EQ(answered.front(), "quick");
  EXPECT_EQ(std::count(answered.begin(), answered.end(), "held"), 10);
}

}  // namespace
}  // namespace nv
