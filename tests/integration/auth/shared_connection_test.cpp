/*
 * Integration tests of connection reuse and of the first-page prefetch. The dev service logs each
 * API request with the number of the connection it came on, so a single number across requests
 * shows reuse. The prefetch tests start auth::prefetch_first_page, then send the same reads the
 * page makes. They count in the service's log which reads actually reached it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "auth/prefetch.h"
#include "auth/session_store.h"
#include "integration/auth/harness.h"

namespace nv {
namespace {

using testing::kSeedKey;
using testing::ServiceHarness;

// Collects the distinct connection numbers found in a request log.
std::set<int> connections(const Json& log) {
  std::set<int> seen;
  for (const auto& entry : log) seen.insert(entry.at("conn").get<int>());
  return seen;
}

// Waits for the stand-in to have logged `count` requests to `path` (it logs once it has answered).
void wait_for_requests(ServiceHarness& h, const std::string& path, std::size_t count) {
  // Polls every 20 ms for up to 10000 ms times time_scale. The final check needs exactly count
  // entries and names the path if not.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(10000 * test::time_scale()));
  while (h.requests(path).size() < count && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(h.requests(path).size(), count) << path;
}

Json page_read(const std::string& api_base, const std::string& path) {
  // Finds the read whose url is the base plus path. If none matches, it records a failure and
  // returns an empty object.
  for (const auto& read : auth::first_page_reads(api_base))
    if (read.args.at("url") == api_base + path) return read.args;
  ADD_FAILURE() << "no first-page read of " << path;
  return Json::object();
}

void prefetch(ServiceHarness& h) {
  // The prefetch reads config.api_base, so it is pointed at the dev service first. The reads go
  // out through runtime.blocking.
  h.core->config.api_base = h.service.api_base;
  auth::prefetch_first_page(h.core->session, h.core->config, h.core->runtime.blocking);
}

TEST(SharedConnection, RequestsInARowGoOverOneConnection) {
  ServiceHarness h;
  h.core->session.key.set(kSeedKey);
  for (int i = 0; i < 5; ++i) {
    // Alternates userInfo and dashData: three requests and two.
    auto answer = h.api("GET", i % 2 ? "/user/dashData" : "/user/userInfo");
    ASSERT_TRUE(answer) << answer.error();
  }
  Json log = h.requests("/user/userInfo");
  for (const auto& entry : h.requests("/user/dashData")) log.push_back(entry);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(connections(log).size(), 1u) << log.dump();
}

TEST(FirstPageReads, ThePagesIdenticalRequestsTakeThemAsOftenAsItAsks) {
  ServiceHarness h;
  h.core->session.key.set(kSeedKey);
  prefetch(h);
  const auto reads = auth::first_page_reads(h.service.api_base);
  // There are five first-page reads. Each has asks, the number of times the page makes that same
  // request.
  ASSERT_EQ(reads.size(), 5u);
  for (const auto& read : reads)
    for (int ask = 0; ask < read.asks; ++ask) {
      auto answer = h.call("api_request", read.args);
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->at("status"), 200);
      EXPECT_EQ(Json::parse(answer->at("body").get<std::string>())["code"], 10000) << read.args.dump();
    }
  for (const auto& read : reads) {
    const std::string path = read.args.at("url").get<std::string>().substr(h.service.api_base.size());
    const Json log = h.requests(path);
    // Each path reached the service once, from the prefetch, carrying the session key; every ask
    // was answered from that one reply.
    ASSERT_EQ(log.size(), 1u) << path;
    EXPECT_EQ(log[0]["authorization"], kSeedKey);
  }
  // Handed out as often as the page asks: once more reaches the service.
  ASSERT_TRUE(h.call("api_request", page_read(h.service.api_base, "/user/dashChart")));
  EXPECT_EQ(h.requests("/user/dashChart").size(), 2u);
}

TEST(FirstPageReads, AWriteASignOutOrAFailureLeavesNothingForThePage) {
  // Each case runs on a fresh harness. Something done before or after the prefetch must send the
  // page's dashChart request to the service instead of answering it from the prefetch.
  const struct {
    const char* name;
    std::function<void(ServiceHarness&)> before_prefetch, after_prefetch;
  } cases[] = {
      {"a write", nullptr, [](ServiceHarness& h) { ASSERT_TRUE(h.api("POST", "/no/such/endpoint", {{"body", "{}"}})); }},
      {"a sign-out and in again with the same key", nullptr,
       [](ServiceHarness& h) {
         // Signing out and back in with the same key still leaves nothing prefetched for the page.
         ASSERT_TRUE(auth::clear_session(h.core->session, h.core->platform.credentials.get()));
         ASSERT_TRUE(auth::save_secret_key(h.core->session, h.core->platform.credentials.get(), kSeedKey));
       }},
      {"a failed read", [](ServiceHarness& h) { h.service.control("POST", "/__dev/scenario", {{"fail", {{"/user/dashChart", 500}}}}); },
       [](ServiceHarness& h) { h.service.control("POST", "/__dev/scenario", {{"fail", nullptr}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceHarness h;
    ASSERT_TRUE(auth::save_secret_key(h.core->session, h.core->platform.credentials.get(), kSeedKey));
    if (c.before_prefetch) c.before_prefetch(h);
    prefetch(h);
    // The prefetch's dashChart request must already be answered before the case acts, so the
    // action follows a finished prefetch.
    wait_for_requests(h, "/user/dashChart", 1);
    // In the failed-read case, this clears the failure so that the page's own request gets 200.
    c.after_prefetch(h);
    auto answer = h.call("api_request", page_read(h.service.api_base, "/user/dashChart"));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->at("status"), 200) << "the page's own request, answered now";
    // Two requests: the prefetch's and the page's own.
    EXPECT_EQ(h.requests("/user/dashChart").size(), 2u);
  }
}

}  // namespace
}  // namespace nv
