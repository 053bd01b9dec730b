#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "frpc/lifecycle.h"
#include "frpc/sync.h"
#include "support/dev_service.h"
#include "unit/fakes/scoped_env.h"
#include "unit/frpc/supervisor_fixture.h"

namespace nv::frpc {
namespace {

using testing::BackoffRecorder;
using testing::CoreFixture;
using testing::agents_running;
using testing::wait_until;

const std::filesystem::path kStandInAgent = std::filesystem::path(NV_SOURCE_DIR) / "devservice" / "dist" / "frpc";

// A signed-in core whose agent is the stand-in, talking to the stand-in service.
struct SignedIn : CoreFixture {
  // get() hands every fixture the same service instance, so the reset() below is what keeps
  // earlier tests' scenarios and recorded requests out of this one.
  test::DevService& service = test::DevService::get();
  SignedIn() : CoreFixture(kStandInAgent) {
    service.reset();
    core->config.dev_ca_file = service.ca_file;
    // Asks the service to open a session and stores the returned key, so the core counts as signed
    // in before any sync.
    core->session.key.set(service.control("POST", "/__dev/session")["key"].get<std::string>());
  }
  // Sends frpc_sync through the command dispatcher; suffix is appended to the service's API base,
  // which lets a test vary the base URL.
  CommandResult sync(const std::string& tunnel_id, const std::string& suffix = "") {
    return call("frpc_sync", {{"tunnelId", tunnel_id}, {"baseUrl", service.api_base + suffix}});
  }
  // Dereferences the optional without a check, so it relies on tunnel_config_path yielding a path
  // for the ids used here.
  std::filesystem::path config_file(const std::string& tunnel_id) const { return *tunnel_config_path(core->folders, tunnel_id); }
};

TEST(ConfigSyncLive, SyncStartsTheAgentAndASecondSyncReplacesIt) {
  SignedIn f;
  // With "//" the base URL ends in two slashes, yet the request log below still shows exactly one
  // hit on the config route.
  ASSERT_TRUE(f.sync("1001", "//").ok());
  const auto seen = f.service.control("GET", "/__dev/requests?path=/user/tunnel/config");
  ASSERT_EQ(seen.size(), 1u);
  const std::string config = nv::testing::read_file(f.config_file("1001"));
  EXPECT_FALSE(config.empty());
  // The stored file equals itself trimmed of Unicode spaces, so the sync writes the configuration
  // with no leading or trailing blanks.
  EXPECT_EQ(config, std::string(trim_unicode_space(config)));

  // The agent starts after the reply, so the test polls the emitted status until it reads running.
  ASSERT_TRUE(wait_until([&] { return f.status("1001") == "running"; }, 20));
  EXPECT_TRUE(wait_until([&] { return !f.events(kProxiesEvent, "1001").empty(); }, 20));
  EXPECT_TRUE(f.call("frpc_started_at", {{"tunnelId", "1001"}})->is_number());

  // A sync of a running tunnel kills the old agent; its exit is ignored.
  ASSERT_TRUE(f.sync("1001").ok());
  // The second sync must end running again, and the status history must hold no "errored" from the
  // killed first agent.
  ASSERT_TRUE(wait_until([&] { return f.status("1001") == "running"; }, 20));
  const auto statuses = f.statuses("1001");
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "errored"), 0);
  // frpc_stop answers null, and the last emitted status is then stopped.
  EXPECT_TRUE(f.call("frpc_stop", {{"tunnelId", "1001"}})->is_null());
  EXPECT_EQ(f.status("1001"), "stopped");
}

// Each row sets the service's config answer, either a named scenario or a raw status and body, and
// pairs it with the exact error the sync must return; three sign-in refusals all map to the
// session-expired marker.
TEST(ConfigSyncLive, RefusedAnswersWriteNothing) {
  struct Row {
    Json scenario;
    std::string error;
  };
  const Row rows[] = {
      {"unauthorized", "__SESSION_EXPIRED__"},
      {"forbidden", "__SESSION_EXPIRED__"},
      {"expired", "__SESSION_EXPIRED__"},
      {"server_error", "拉取配置失败（HTTP 500）"},
      {"empty", "后端返回的 frpc 配置为空"},
      {"blank", "后端返回的 frpc 配置为空"},
      {"refused", "隧道配置生成失败，请稍后重试"},
      {{{"status", 200}, {"body", R"({"code":10000,"data":null})"}}, "拉取配置失败"},
  };
  // One fixture serves every row; only the scenario changes between them.
  SignedIn f;
  for (const auto& row : rows) {
    f.service.control("POST", "/__dev/scenario", {{"config", row.scenario}});
    EXPECT_EQ(f.sync("1001").error(), row.error) << row.scenario;
    // A refused answer must leave no configuration file behind.
    EXPECT_FALSE(std::filesystem::exists(f.config_file("1001"))) << row.scenario;
  }
  // With the scenario cleared but every key expired, a key the service no longer knows also yields
  // the session-expired marker.
  f.service.control("POST", "/__dev/scenario", {{"config", nullptr}});
  f.service.control("POST", "/__dev/expire-keys");
  EXPECT_EQ(f.sync("1001").error(), "__SESSION_EXPIRED__");
  // No status was ever emitted for the tunnel, so the refusal came before any start.
  EXPECT_TRUE(f.statuses("1001").empty());
}

// A 200 body that does not parse as JSON is kept as configuration text; the expectation shows its
// surrounding newlines trimmed.
TEST(ConfigSyncLive, BodyThatIsNotJsonIsWrittenAsConfiguration) {
  SignedIn f;
  f.service.control("POST", "/__dev/scenario", {{"config", {{"status", 200}, {"body", "\n{ not json\n"}}}});
  f.sync("1001");
  EXPECT_EQ(nv::testing::read_file(f.config_file("1001")), "{ not json");
  // Stops whatever agent was launched with that text.
  f.call("frpc_stop", {{"tunnelId", "1001"}});
}

TEST(ConfigSyncLive, ConfigurationIsDecodedInTheCharsetTheAnswerNames) {
  SignedIn f;
  ASSERT_TRUE(f.sync("1001").ok());
  const std::string utf8 = nv::testing::read_file(f.config_file("1001"));
  // The default answer carries these characters, so the first file is the UTF-8 reference.
  ASSERT_NE(utf8.find("隧道"), std::string::npos) << utf8;
  ASSERT_TRUE(f.call("frpc_stop", {{"tunnelId", "1001"}}).ok());
  std::filesystem::remove(f.config_file("1001"));

  // The gbk scenario makes the service send the same configuration encoded in GBK and name that
  // charset; the file must come out byte-identical to the UTF-8 one.
  f.service.control("POST", "/__dev/scenario", {{"config", {{"charset", "gbk"}}}});
  ASSERT_TRUE(f.sync("1001").ok());
  EXPECT_EQ(nv::testing::read_file(f.config_file("1001")), utf8);
  ASSERT_TRUE(f.call("frpc_stop", {{"tunnelId", "1001"}}).ok());
  std::filesystem::remove(f.config_file("1001"));

  // A charset the decoder does not know fails the sync with a message naming it, and no file is
  // written.
  f.service.control("POST", "/__dev/scenario", {{"config", {{"charset", "x-no-such"}}}});
  EXPECT_EQ(f.sync("1001").error(), "读取响应失败：不支持的字符集“x-no-such”");
  EXPECT_FALSE(std::filesystem::exists(f.config_file("1001")));
}

TEST(ConfigSyncLive, LogoutDuringTheRequestCancelsTheStart) {
  SignedIn f;
  // The stand-in records a request only once answered, so the sign-out simply comes
  // well inside the held answer.
  const double scale = test::time_scale();
  // The config answer is held for 3 s, scaled by time_scale, so slow machines keep the sign-out
  // inside the wait.
  f.service.control("POST", "/__dev/scenario", {{"delay", {{"/user/tunnel/config", static_cast<int>(3000 * scale)}}}});
  std::optional<CommandResult> result;
  std::mutex m;
  // dispatch_command returns before the reply; the callback runs on another thread, hence the
  // mutex around result.
  dispatch_command(*f.core, "frpc_sync", {{"tunnelId", "1001"}, {"baseUrl", f.service.api_base}}, "console",
                   [&](CommandResult r) {
                     std::lock_guard lock(m);
                     result = std::move(r);
                   });
  // Half a second in (scaled), the held answer has not arrived, so no reply may exist yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(500 * scale)));
  ASSERT_FALSE(result.has_value());
  // Clearing the key and running the sign-out cleanup while the download waits must turn the sync
  // into the cancellation message, with no file and no status.
  f.core->session.key.set(std::nullopt);
  clean_up_after_sign_out(f.supervision());
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(m);
    return result.has_value();
  }, 20));
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error(), "已登出，已取消本次启动");
  EXPECT_FALSE(std::filesystem::exists(f.config_file("1001")));
  EXPECT_TRUE(f.statuses("1001").empty());
}

TEST(ConfigSyncLive, LogoutRightAfterTheWriteUndoesTheStart) {
  SignedIn f;
  // The hook clears the session key the moment "starting" is emitted, after the configuration was
  // written and as the agent is being started.
  f.host.on_emit = [&](const std::string& event, const Json& payload) {
    if (event == kStatusEvent && payload["status"] == "starting") f.core->session.key.set(std::nullopt);
  };
  // The sync still replies ok, but the start is undone: last status stopped, no tunnel in the
  // status map, and neither the config nor the tunnel log folder left.
  EXPECT_TRUE(f.sync("1001").ok());
  EXPECT_EQ(f.statuses("1001").back(), "stopped");
  EXPECT_EQ(f.call("frpc_status_all").value(), Json::object());
  EXPECT_FALSE(std::filesystem::exists(f.tmp / "config" / "frpc"));
  EXPECT_FALSE(std::filesystem::exists(f.tmp / "logs" / "tunnels"));
}

TEST(ConfigSyncLive, ASyncWhileOneRunsJoinsIt) {
  SignedIn f;
  // Held long enough that the second press surely comes while the first download runs.
  const double scale = test::time_scale();
  // A 1 s scaled delay keeps the first download open while the second command is dispatched.
  f.service.control("POST", "/__dev/scenario", {{"delay", {{"/user/tunnel/config", static_cast<int>(1000 * scale)}}}});
  std::mutex m;
  std::vector<CommandResult> replies;
  // Both commands are dispatched without waiting for a reply.
  for (int i = 0; i < 2; ++i)
    dispatch_command(*f.core, "frpc_sync", {{"tunnelId", "1001"}, {"baseUrl", f.service.api_base}}, "console",
                     [&](CommandResult r) {
                       std::lock_guard lock(m);
                       replies.push_back(std::move(r));
                     });
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(m);
    return replies.size() == 2;
  }, 20));
  // Both replies succeed while the service saw one request, so the second sync joined the first.
  for (const auto& r : replies) EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(f.service.control("GET", "/__dev/requests?path=/user/tunnel/config").size(), 1u);
  ASSERT_TRUE(wait_until([&] { return f.status("1001") == "running"; }, 20));
  const auto statuses = f.statuses("1001");
  // A single "starting" shows one launch, not a launch followed by a restart.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "starting"), 1) << "one start, not a start and a restart";
  EXPECT_TRUE(wait_until([&] { return agents_running(f.config_file("1001")) == 1; }));

  // Once it has ended, the next sync is a request of its own again.
  f.service.control("POST", "/__dev/scenario", {{"delay", nullptr}});
  ASSERT_TRUE(f.sync("1001").ok());
  EXPECT_EQ(f.service.control("GET", "/__dev/requests?path=/user/tunnel/config").size(), 2u);
  f.call("frpc_stop", {{"tunnelId", "1001"}});
  EXPECT_TRUE(wait_until([&] { return agents_running(f.config_file("1001")) == 0; }));
}

// The agent gives up on a login the node refused (loginFailExit); relaunching it
// would only be refused again, every 30 s for ever.
TEST(SupervisorLive, RefusedLoginIsNotRelaunched) {
  SignedIn f;
  // Records each relaunch wait the core schedules for the tunnel.
  BackoffRecorder waits(*f.core);
  f.service.control("POST", "/__dev/scenario", {{"refuse_login", {{"tunnel_id", 1001}}}});
  ASSERT_TRUE(f.sync("1001").ok());
  ASSERT_TRUE(wait_until([&] { return f.status("1001") == "errored" && agents_running(f.config_file("1001")) == 0; }, 20));
  // Gives a relaunch 1.5 s (scaled) to appear before checking that none was scheduled.
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(1500 * test::time_scale())));
  EXPECT_EQ(waits.count(), 0u);
  EXPECT_EQ(agents_running(f.config_file("1001")), 0);
  const auto errors = f.log_messages("1001", "ERR");
  ASSERT_FALSE(errors.empty());
  // The last ERR log line must be the agent's own login failure, not a message added after it.
  EXPECT_NE(errors.back().find("login to the server failed"), std::string::npos) << "the agent's last line is the last word";
}

TEST(SupervisorLive, SilentStandInIsALaunchFault) {
  nv::testing::ScopedEnv silent{{"NV_FAKE_FRPC_MODE", "silent-exit"}};
  SignedIn f;
  ASSERT_TRUE(f.sync("1001").ok());
  ASSERT_TRUE(wait_until([&] { return f.status("1001") == "errored"; }, 20));
  // The final status event names the launch as the cause.
  EXPECT_EQ(f.events(kStatusEvent, "1001").back()["cause"], "launch");
  EXPECT_EQ(f.call("frpc_launch_faults_all").value(), Json::array({"1001"}));
  EXPECT_EQ(f.call("frpc_version")->at("actual"), nullptr) << "the silent agent prints no version either";
}

TEST(SupervisorLive, StandInVersion) {
  CoreFixture f(kStandInAgent);
  EXPECT_EQ(f.call("frpc_version").value(), Json::parse(R"({"expected":"0.71.0","actual":"0.71.0"})"));
}

}  // namespace
}  // namespace nv::frpc
