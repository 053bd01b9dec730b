/*
 * Drives a real CallbackListener through LoopbackClient connections to check its HTTP replies and
 * each way serve can end: a valid callback, a refusal, the deadline or cancellation. Running opens
 * the listener and serves on another thread with the expected state "s1". On destruction it sets
 * cancel and waits, so no test leaves a thread serving. Once serve returns, the port refuses
 * connections, and several tests check this.
 */
#include <gtest/gtest.h>

#include <future>

#include "sso/listener.h"
#include "unit/sso/loopback_client.h"

namespace nv::sso {
namespace {

using Kind = ListenOutcome::Kind;
using testing::get;
using testing::LoopbackClient;

const std::string k204 = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k400 = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

struct Running {
  std::unique_ptr<CallbackListener> listener;
  std::uint16_t port = 0;
  // serve reads this flag by reference; setting it makes serve return Cancelled.
  std::atomic<bool> cancel{false};
  std::future<ListenOutcome> outcome;

  explicit Running(std::chrono::steady_clock::duration limit = kCallbackDeadline) {
    auto opened = CallbackListener::open();
    if (!opened) throw std::runtime_error(opened.error());
    listener = std::move(*opened);
    port = listener->port();
    // The task captures this, so a Running must stay in place until the destructor has waited on
    // the future.
    outcome = std::async(std::launch::async, [this, limit] { return listener->serve("s1", cancel, limit); });
  }
  ~Running() {
    cancel = true;
    // valid() is false once a test has already called get(), so there is nothing left to wait for.
    if (outcome.valid()) outcome.wait();
  }
};

// Rebuilds the expected head from the body's actual length, so a wrong Content-Length fails
// starts_with. The body must also carry the state-ok or state-fail marker.
bool is_page(const std::string& response, bool success) {
  const auto head_end = response.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  const std::string body = response.substr(head_end + 4);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close";
  return response.starts_with(head) && body.find(success ? "state-ok" : "state-fail") != std::string::npos;
}

TEST(CallbackListener, FaviconFirstThenTheCallbackThenThePortIsShut) {
  Running run;
  // A path other than /callback gets an empty 204 and does not end the wait.
  EXPECT_EQ(get(run.port, "/favicon.ico"), k204);
  EXPECT_TRUE(is_page(get(run.port, "/callback?code=c-1&state=s1"), true));
  const ListenOutcome outcome = run.outcome.get();
  EXPECT_EQ(outcome.kind, Kind::Code);
  EXPECT_EQ(outcome.code, "c-1");
  EXPECT_TRUE(testing::port_refuses(run.port)) << "only one callback is ever served";
}

TEST(CallbackListener, MalformedRequestsGet400AndTheWaitGoesOn) {
  Running run;
  // The last entry is a 20000-byte line with no line feed, which is also answered with 400.
  const std::string malformed[] = {
      "\r\n",
      "GARBAGE\r\n\r\n",
      "GET callback?code=1&state=s1 HTTP/1.1\r\n\r\n",
      "GET /callback?code=\xff&state=s1 HTTP/1.1\r\n\r\n",
      std::string(20000, 'A'),
  };
  // Each malformed request uses its own connection, and serve keeps waiting after every 400.
  for (const auto& bytes : malformed) {
    LoopbackClient client(run.port);
    client.send(bytes);
    EXPECT_EQ(client.receive_all(), k400) << bytes.substr(0, 40);
  }
  {
    LoopbackClient hung_up(run.port);
    hung_up.send("GET /callback?code=1&state=s1");  // no line feed before the peer stops sending
    hung_up.finish_sending();
    EXPECT_EQ(hung_up.receive_all(), k400);
  }
  {
    // A request line split over several writes is read whole.
    LoopbackClient slow(run.port);
    slow.send("GET /callback?co");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    slow.send("de=c-2&state=s1 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(is_page(slow.receive_all(), true));
  }
  EXPECT_EQ(run.outcome.get().code, "c-2");
}

TEST(CallbackListener, AnIdleConnectionDoesNotHoldUpTheCallback) {
  Running run;
  LoopbackClient preconnect(run.port);  // browsers open these speculatively and send nothing
  ASSERT_TRUE(preconnect.connected());
  // The callback is answered even while the idle connection stays open.
  EXPECT_TRUE(is_page(get(run.port, "/callback?code=c-3&state=s1"), true));
  EXPECT_EQ(run.outcome.get().kind, Kind::Code);
}

TEST(CallbackListener, RefusedCallbacksShowTheFailurePage) {
  struct Row {
    const char* query;
    const char* error_code;
  };
  const Row rows[] = {
      {"?code=c&state=wrong&error=conflict", "state_mismatch"},
      {"?code=c", "state_mismatch"},
      {"?state=s1&error=rate_limited", "rate_limited"},
      {"?state=s1&error=conflict", "conflict"},
      {"?state=s1&error=banned", "banned"},
      {"?state=s1&error=failed", "failed"},
      {"?state=s1&error=access_denied&code=c", "failed"},
      {"?state=s1", "failed"},
  };
  for (const auto& row : rows) {
    // Each row gets a fresh listener, since a refusal also ends serve.
    Running run;
    EXPECT_TRUE(is_page(get(run.port, std::string("/callback") + row.query), false)) << row.query;
    const ListenOutcome outcome = run.outcome.get();
    EXPECT_EQ(outcome.kind, Kind::Refused) << row.query;
    EXPECT_EQ(outcome.error_code, row.error_code) << row.query;
    EXPECT_TRUE(testing::port_refuses(run.port)) << row.query;
  }
}

TEST(CallbackListener, DeadlineAndCancelEndTheWait) {
  // A 50 ms limit makes serve give up with TimedOut.
  Running timed(std::chrono::milliseconds(50));
  EXPECT_EQ(timed.outcome.get().kind, Kind::TimedOut);
  EXPECT_TRUE(testing::port_refuses(timed.port));

  Running cancelled;
  cancelled.cancel = true;
  EXPECT_EQ(cancelled.outcome.get().kind, Kind::Cancelled);
  EXPECT_TRUE(testing::port_refuses(cancelled.port));
}

}  // namespace
}  // namespace nv::sso
