/*
 * Tests the sign-in flow end to end through the command dispatcher. A Core built with a
 * FakeWindowHost and a RecordingOpener receives sso_begin, sso_reopen and sso_cancel. The login
 * URL the opener captured gives the callback port and state, which the test uses to drive the real
 * listener. Results are read from events the host recorded and from core->sso.pending, which is
 * empty when no attempt is under way. Listeners finish on their own threads, so checks poll with
 * eventually.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app/core.h"
#include "app/dispatcher.h"
#include "app/subsystems.h"
#include "sso/sign_in.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/sso/loopback_client.h"

namespace nv::sso {
namespace {

using testing::eventually;

class RecordingOpener : public platform::Opener {
 public:
  std::optional<std::string> error;
  Status open_url(const std::string& url) override {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    // The URL is recorded even when the call fails, so a test can still find the port of a failed
    // attempt.
    if (error) return fail(*error);
    return ok_status();
  }
  Status open_folder(const std::filesystem::path&) override { return ok_status(); }
  Status reveal_file(const std::filesystem::path&) override { return ok_status(); }
  // Returns a copy taken under the same lock, so callers never hold a reference into the list.
  std::vector<std::string> urls() {
    std::lock_guard lock(mutex_);
    return urls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> urls_;
};

// The query value of `name` in a login URL (all values there are plain base64url or encoded).
std::string query_value(const std::string& url, const std::string& name) {
  // Tries "&name=" before "?name=", so a name that appears only as the first parameter is still
  // found. The value runs to the next '&', or to the end when find returns npos.
  const auto at = url.find("&" + name + "=") != std::string::npos ? url.find("&" + name + "=") : url.find("?" + name + "=");
  const auto start = at + name.size() + 2;
  return url.substr(start, url.find('&', start) - start);
}

std::uint16_t callback_port(const std::string& url) {
  const std::string encoded = query_value(url, "app_callback");  // http%3A%2F%2F127.0.0.1%3A<port>%2Fcallback
  const std::string prefix = "http%3A%2F%2F127.0.0.1%3A";
  // stoi stops at the first non-digit, so the trailing %2Fcallback is ignored.
  return static_cast<std::uint16_t>(std::stoi(encoded.substr(prefix.size())));
}

struct SignIn : ::testing::Test {
  testing::FakeWindowHost host;
  RecordingOpener* opener = nullptr;
  std::unique_ptr<Core> core;

  SignIn() {
    platform::Platform platform;
    auto fake = std::make_unique<RecordingOpener>();
    opener = fake.get();
    platform.opener = std::move(fake);
    core = std::make_unique<Core>(host, std::move(platform), AppConfig{}, Folders{});
  }
  CommandResult call(std::string_view name, Json args = Json::object()) {
    // result is read only after dispatch_command returns; if the reply has not arrived by then,
    // the preset failure is returned.
    CommandResult result = fail("no reply");
    dispatch_command(*core, name, args, "login", [&](CommandResult r) { result = std::move(r); });
    return result;
  }
  CommandResult begin() {
    return call("sso_begin", {{"dashboardUrl", "https://dash.norvane.com/"}, {"apiUrl", "https://api.norvane.com/"}});
  }
  std::vector<std::string> sso_errors() {
    std::vector<std::string> codes;
    for (const auto& e : host.emitted("sso-error")) codes.push_back(e.payload.at("code"));
    return codes;
  }
  bool idle() { return !core->sso.pending.get().has_value(); }
};

TEST_F(SignIn, BeginOpensTheLoginPageAndReopenShowsTheSameOne) {
  ASSERT_TRUE(begin());
  ASSERT_EQ(opener->urls().size(), 1u);
  const std::string url = opener->urls()[0];
  EXPECT_TRUE(url.starts_with("https://dash.norvane.com/login?app_callback=http%3A%2F%2F127.0.0.1%3A")) << url;
  // state and code_challenge are 43 characters each, the length of 32 bytes in base64url.
  EXPECT_EQ(query_value(url, "state").size(), 43u);
  EXPECT_EQ(query_value(url, "code_challenge").size(), 43u);
  EXPECT_TRUE(url.ends_with("&code_challenge_method=S256")) << url;

  ASSERT_TRUE(call("sso_reopen"));
  // Reopening opens the very same URL again rather than starting a new attempt.
  EXPECT_EQ(opener->urls(), (std::vector<std::string>{url, url}));

  // A wrong state ends the attempt; afterwards there is nothing to reopen.
  const std::string page = testing::get(callback_port(url), "/callback?code=c&state=forged");
  EXPECT_NE(page.find("state-fail"), std::string::npos);
  ASSERT_TRUE(eventually([&] { return !sso_errors().empty(); }));
  EXPECT_EQ(sso_errors(), std::vector<std::string>{"state_mismatch"});
  EXPECT_TRUE(idle());
  auto reopened = call("sso_reopen");
  ASSERT_FALSE(reopened);
  EXPECT_EQ(reopened.error(), "没有进行中的授权流程");
}

TEST_F(SignIn, ASecondBeginReplacesTheFirstSilently) {
  ASSERT_TRUE(begin());
  ASSERT_TRUE(begin());
  const auto urls = opener->urls();
  ASSERT_EQ(urls.size(), 2u);
  const std::uint16_t first = callback_port(urls[0]);
  // Replacing an attempt stops the first listener, and then its port refuses connections.
  ASSERT_TRUE(eventually([&] { return testing::port_refuses(first); })) << "the first listener ends";

  const std::string second_state = query_value(urls[1], "state");
  testing::get(callback_port(urls[1]), "/callback?error=conflict&state=" + second_state);
  ASSERT_TRUE(eventually([&] { return !sso_errors().empty(); }));
  EXPECT_EQ(sso_errors(), std::vector<std::string>{"conflict"}) << "nothing from the replaced attempt";
  EXPECT_TRUE(idle());
}

TEST_F(SignIn, CancelStopsTheListenerWithoutAnEvent) {
  ASSERT_TRUE(begin());
  const std::uint16_t port = callback_port(opener->urls()[0]);
  ASSERT_TRUE(call("sso_cancel"));
  EXPECT_TRUE(idle());
  ASSERT_TRUE(eventually([&] { return testing::port_refuses(port); }));
  EXPECT_TRUE(host.emitted().empty());
  EXPECT_TRUE(call("sso_cancel")) << "cancelling nothing still succeeds";
}

TEST_F(SignIn, BrowserThatCannotOpenLeavesNothingWaiting) {
  opener->error = "xdg-open: no method available";
  auto result = begin();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "打开浏览器失败：xdg-open: no method available");
  EXPECT_TRUE(idle());
  // The failed open_url was still recorded, so the test can check that the attempt's port closes.
  const std::uint16_t port = callback_port(opener->urls()[0]);
  ASSERT_TRUE(eventually([&] { return testing::port_refuses(port); }));
  EXPECT_TRUE(host.emitted().empty());
}

TEST_F(SignIn, TimeoutReportsAndForgetsOnlyItsOwnAttempt) {
  auto open = [] {
    auto listener = CallbackListener::open();
    EXPECT_TRUE(listener);
    return std::move(*listener);
  };
  auto ours = std::make_shared<std::atomic<bool>>(false);
  // Installs a pending attempt tied to the ours flag, then runs the listener on this thread with
  // the same flag and a 30 ms limit so that it times out.
  core->sso.pending.set(PendingLogin{"https://dash.norvane.com/login?x", ours});
  run_callback_listener(sign_in_context(*core), {open(), "s", "v", "https://api.norvane.com", ours, std::chrono::milliseconds(30)});
  EXPECT_EQ(sso_errors(), std::vector<std::string>{"timeout"});
  EXPECT_TRUE(idle());

  // A listener that lost the race must not wipe a newer attempt.
  auto newer = std::make_shared<std::atomic<bool>>(false);
  core->sso.pending.set(PendingLogin{"https://dash.norvane.com/login?y", newer});
  // This run still carries ours while pending now holds newer, so its timeout must leave the newer
  // attempt in place.
  run_callback_listener(sign_in_context(*core), {open(), "s", "v", "https://api.norvane.com", ours, std::chrono::milliseconds(30)});
  EXPECT_FALSE(idle());
}

}  // namespace
}  // namespace nv::sso
