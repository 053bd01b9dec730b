/*
 * Tests ReadCache, which shares the answer to an identical read request. begin starts a flight for
 * a key, or returns null while one is running or kept; settle stores its answer; take hands a
 * flight to a later request; drop_all clears everything. Rules replays Step scripts against a
 * cache whose clock is a local time point moved only by Advance. The key comes from read_key,
 * which covers method, URL, headers and body but ignores header name case and order.
 */
#include <gtest/gtest.h>

#include "auth/read_cache.h"
#include "auth/session_store.h"
#include "unit/auth/fake_credential_store.h"

namespace nv::auth {
namespace {

// Only the Authorization value varies, so kMine and kOther differ by account alone.
HttpRequest user_info(std::string key) {
  return {"GET", "https://api.norvane.localhost:18443/user/userInfo",
          {{"Accept", "application/json, text/plain, */*"}, {"Authorization", std::move(key)}}, std::nullopt};
}
const std::string kMine = read_key(user_info("nvk_mine"));
const std::string kOther = read_key(user_info("nvk_other"));

enum class Op { Begin, BeginForTwo, Answer, Take, Joined, Advance, Drop };
struct Step {
  Op op;
  std::string key = kMine;
  // Begin: "started" | "kept already". Answer: a status or "error". Take: "none" | "running" | a status.
  // Joined (what the last taken read gave its taker): "waiting" | a status | "error".
  std::string value;
};

// An answer's status number, or "error" when the ReadAnswer holds a failure.
std::string seen(const ReadAnswer& answer) { return answer ? std::to_string(answer->status) : "error"; }

TEST(ReadCache, Rules) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a request joins the read in flight and gets its answer",
       {{Op::Begin, kMine, "started"}, {Op::Take, kMine, "running"}, {Op::Joined, kMine, "waiting"},
        {Op::Answer, kMine, "200"}, {Op::Joined, kMine, "200"}, {Op::Take, kMine, "none"}}},
      {"an answer goes to the first identical request only",
       {{Op::Begin, kMine, "started"}, {Op::Answer, kMine, "200"}, {Op::Take, kMine, "200"}, {Op::Take, kMine, "none"}}},
      {"a read started for two requests goes to two",
       {{Op::BeginForTwo, kMine, "started"}, {Op::Take, kMine, "running"}, {Op::Answer, kMine, "200"},
        {Op::Take, kMine, "200"}, {Op::Take, kMine, "none"}}},
      {"no second identical read while one is kept",
       {{Op::Begin, kMine, "started"}, {Op::Begin, kMine, "kept already"}, {Op::Answer, kMine, "200"},
        {Op::Begin, kMine, "kept already"}}},
      {"an answer is kept five seconds",
       {{Op::Begin, kMine, "started"}, {Op::Answer, kMine, "200"}, {Op::Advance, kMine, "5000"}, {Op::Take, kMine, "200"}}},
      {"then it is stale and a new read may start",
       {{Op::Begin, kMine, "started"}, {Op::Answer, kMine, "200"}, {Op::Advance, kMine, "5001"}, {Op::Take, kMine, "none"},
        {Op::Begin, kMine, "started"}}},
      {"a running read does not go stale",
       {{Op::Begin, kMine, "started"}, {Op::Advance, kMine, "60000"}, {Op::Take, kMine, "running"}}},
      {"a write or sign-out drops answered and running reads",
       {{Op::Begin, kMine, "started"}, {Op::Answer, kMine, "200"}, {Op::Begin, kOther, "started"}, {Op::Drop, kMine, ""},
        {Op::Take, kMine, "none"}, {Op::Answer, kOther, "200"}, {Op::Take, kOther, "none"}}},
      {"another account's identical request misses",
       {{Op::Begin, kMine, "started"}, {Op::Answer, kMine, "200"}, {Op::Take, kOther, "none"}, {Op::Take, kMine, "200"}}},
      {"a failed read is not kept, yet its joiner learns of it",
       {{Op::Begin, kMine, "started"}, {Op::Take, kMine, "running"}, {Op::Answer, kMine, "error"},
        {Op::Joined, kMine, "error"}, {Op::Begin, kMine, "started"}, {Op::Answer, kMine, "error"}, {Op::Take, kMine, "none"}}},
      {"nor is an error status",
       {{Op::Begin, kMine, "started"}, {Op::Answer, kMine, "500"}, {Op::Take, kMine, "none"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock starts at steady_clock's epoch and moves only on Advance, so the 5000 versus 5001
    // ms edge is exact.
    auto now = std::chrono::steady_clock::time_point{};
    ReadCache cache(kReadKeptFor, [&now] { return now; });
    // Keeps the flight Begin returned for each key, so Answer settles that exact flight.
    std::map<std::string, std::shared_ptr<ReadFlight>> started;
    std::shared_ptr<std::string> joined;  // what the last taken read gave its taker
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (step.op) {
        case Op::Begin:
        case Op::BeginForTwo: {
          // The count is how many takes the flight may serve: with 1 a single take gets it, with 2
          // two takes do, and any further take returns null.
          auto flight = cache.begin(step.key, step.op == Op::BeginForTwo ? 2 : 1);
          EXPECT_EQ(flight ? "started" : "kept already", step.value);
          if (flight) started[step.key] = flight;
          break;
        }
        case Op::Answer:
          if (step.value == "error")
            cache.settle(step.key, started.at(step.key), fail("请求失败：连接被拒绝"));
          else
            cache.settle(step.key, started.at(step.key), HttpResponse{static_cast<std::uint16_t>(std::stoi(step.value)), "{}"});
          break;
        case Op::Take: {
          auto flight = cache.take(step.key);
          std::string got = "none";
          if (flight) {
            joined = std::make_shared<std::string>("waiting");
            // If the flight is already settled the callback fills joined at once and Take reports
            // the status; otherwise joined stays "waiting" and Take reports "running".
            flight->on_answer([joined](const ReadAnswer& a) { *joined = seen(a); });
            got = *joined == "waiting" ? "running" : *joined;
          }
          EXPECT_EQ(got, step.value);
          break;
        }
        case Op::Joined:
          ASSERT_TRUE(joined);
          EXPECT_EQ(*joined, step.value);
          break;
        case Op::Advance:
          // Per the cases, an answer taken at exactly 5000 ms is still kept and at 5001 ms it is
          // gone.
          now += std::chrono::milliseconds(std::stoi(step.value));
          break;
        case Op::Drop:
          cache.drop_all();
          break;
      }
    }
  }
}

// Swapping the headers or upper-casing a header name leaves the key equal; any change to method,
// URL, a header's presence or value, or the body (nullopt versus empty) makes it differ.
TEST(ReadCache, KeyIsTheWholeRequestButNotHeaderSpellingOrOrder) {
  const HttpRequest base = user_info("nvk_mine");
  auto with = [&](auto change) {
    HttpRequest r = base;
    change(r);
    return read_key(r);
  };
  EXPECT_EQ(with([](HttpRequest& r) { std::swap(r.headers[0], r.headers[1]); }), kMine);
  EXPECT_EQ(with([](HttpRequest& r) { r.headers[0].first = "ACCEPT"; }), kMine);
  const std::string different[] = {
      with([](HttpRequest& r) { r.method = "HEAD"; }),
      with([](HttpRequest& r) { r.url += "?x=1"; }),
      with([](HttpRequest& r) { r.headers.pop_back(); }),
      with([](HttpRequest& r) { r.headers[0].second = "text/html"; }),
      with([](HttpRequest& r) { r.body = ""; }),
      // Fields cannot slide into each other.
      with([](HttpRequest& r) { r.headers = {{"accept", "application/json, text/plain, */*authorizationnvk_mine"}}; }),
  };
  for (const auto& key : different) EXPECT_NE(key, kMine);
}

// A kept answer on the session's own cache is gone once clear_session succeeds.
TEST(ReadCache, SignOutDropsTheSessionsReads) {
  testing::FakeCredentialStore store;
  Session session;
  ASSERT_TRUE(save_secret_key(session, &store, "nvk_mine"));
  auto flight = session.reads.begin(kMine);
  session.reads.settle(kMine, flight, HttpResponse{200, "{}"});
  ASSERT_TRUE(clear_session(session, &store));
  EXPECT_EQ(session.reads.take(kMine), nullptr);
}

}  // namespace
}  // namespace nv::auth
