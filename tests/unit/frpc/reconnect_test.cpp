#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "frpc/agent_process.h"
#include "frpc/reconnect.h"
#include "unit/frpc/supervisor_fixture.h"

namespace nv::frpc {
namespace {

using platform::NetworkChange;
using testing::CoreFixture;
using testing::process_alive;
using testing::wait_until;

TEST(Reconnect, WhichTunnelsWantIt) {
  constexpr std::uint64_t now = 10'000'000;
  const std::chrono::milliseconds node_timeout = std::chrono::seconds(90);
  const auto live = std::make_shared<AgentHandle>(0);
  struct Row {
    const char* name;
    TunnelAgent agent;
    bool wanted;
  };
  auto agent = [](TunnelStatus status, std::shared_ptr<AgentHandle> process = nullptr,
                  std::optional<std::uint64_t> lost_at = std::nullopt, bool stop_requested = false, bool launch_fault = false) {
    TunnelAgent a;
    a.status = status;
    a.process = std::move(process);
    a.connection_lost_at = lost_at;
    a.stop_requested = stop_requested;
    a.launch_fault = launch_fault;
    return a;
  };
  const Row rows[] = {
      {"errored without an agent: back-off or refusal", agent(TunnelStatus::Errored), true},
      {"exited after losing its connection a moment ago", agent(TunnelStatus::Errored, nullptr, now - 1000), true},
      {"a live agent not logged in yet in this run", agent(TunnelStatus::Errored, live), true},
      {"a live agent whose connection went just now", agent(TunnelStatus::Errored, live, now), false},
      {"a live agent whose connection went 89.999 s ago", agent(TunnelStatus::Errored, live, now - 89'999), false},
      {"a live agent whose connection went 90 s ago", agent(TunnelStatus::Errored, live, now - 90'000), true},
      {"a live agent whose connection went an hour ago", agent(TunnelStatus::Errored, live, now - 3'600'000), true},
      {"running", agent(TunnelStatus::Running, live), false},
      {"starting", agent(TunnelStatus::Starting, live), false},
      {"stopped by the user", agent(TunnelStatus::Stopped, nullptr, std::nullopt, true), false},
      {"errored, then stopped while the exit was handled", agent(TunnelStatus::Errored, nullptr, std::nullopt, true), false},
      {"an agent that cannot start", agent(TunnelStatus::Errored, nullptr, std::nullopt, false, true), false},
  };
  for (const auto& row : rows) EXPECT_EQ(wants_reconnect(row.agent, now, node_timeout), row.wanted) << row.name;
}

// The configuration text picks the behaviour. "fail-first": the first run cannot
// reach the server and exits; "talk-first": the first run logs in, then prints
// whatever the test puts in "<config>.say". Every later run logs in and stays.
const char* kAgent = R"(cfg="$2"
echo $$ >> "$cfg.pids"
first=yes
[ -f "$cfg.ran" ] && first=no
touch "$cfg.ran"
case "$(cat "$cfg")$first" in
  *fail-first*yes)
    echo "[W] [service.go:300] connect to server error: dial tcp 10.0.0.1:7000: connect: network is unreachable"
    echo "login to the server failed: dial tcp 10.0.0.1:7000: connect: network is unreachable. With loginFailExit enabled, no additional retries will be attempted"
    exit 1 ;;
esac
echo "[I] [run1] login to server success, get run id [run1]"
case "$(cat "$cfg")$first" in
  *talk-first*yes)
    while :; do
      mv "$cfg.say" "$cfg.heard" 2>/dev/null && cat "$cfg.heard"
      sleep 0.02
    done ;;
esac
exec sleep 1000
)";

std::vector<int> pids_of(const CoreFixture& f, const std::string& tunnel_id) {
  std::ifstream in(tunnel_config_path(f.core->folders, tunnel_id)->string() + ".pids");
  std::vector<int> pids;
  for (int pid; in >> pid;) pids.push_back(pid);
  return pids;
}

std::vector<Json> reconnect_events(const CoreFixture& f) {
  std::vector<Json> found;
  for (const auto& e : f.host.emitted(kReconnectEvent)) found.push_back(e.payload);
  return found;
}

TEST(Reconnect, RelaunchesAtOnceTheTunnelsThatAreDownAndNoOther) {
  CoreFixture f;
  // A back-off that would outlast the test: only the reconnect can relaunch.
  f.core->frpc.clock.backoff_wait = [](std::uint32_t) { return std::chrono::hours(1); };
  f.write_agent(kAgent);
  f.write_config("waiting", "fail-first\n");
  f.write_config("running", "\n");
  f.write_config("stopped", "\n");
  for (const char* id : {"waiting", "running", "stopped"}) ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", id}}).ok());
  ASSERT_TRUE(wait_until([&] {
    return f.status("running") == "running" && f.status("stopped") == "running" && f.status("waiting") == "errored" &&
           !f.log_messages("waiting", "WARN").empty() && f.log_messages("waiting", "WARN").back().find("后重连") != std::string::npos;
  }));
  ASSERT_TRUE(f.call("frpc_stop", {{"tunnelId", "stopped"}}).ok());
  const auto running_pids = pids_of(f, "running");

  EXPECT_EQ(reconnect_after_change(f.supervision(), NetworkChange::NetworkBack), std::vector<std::string>{"waiting"});
  // The event, not the status: the registry reads running a moment before the event goes out.
  EXPECT_TRUE(wait_until([&] { return f.statuses("waiting").back() == "running"; }));
  EXPECT_EQ(pids_of(f, "waiting").size(), 2u);
  // Counted from zero again: the relaunch reads "starting", not the "errored" of a back-off series.
  const auto waiting = f.statuses("waiting");
  EXPECT_EQ(std::vector<std::string>(waiting.end() - 2, waiting.end()), (std::vector<std::string>{"starting", "running"}));
  const auto info = f.log_messages("waiting", "INFO");
  EXPECT_NE(std::find(info.begin(), info.end(), "网络已恢复，立即重新连接"), info.end());
  EXPECT_EQ(pids_of(f, "running"), running_pids);
  EXPECT_EQ(pids_of(f, "stopped").size(), 1u);
  EXPECT_EQ(f.status("stopped"), "stopped");
  EXPECT_TRUE(f.log_messages("running", "INFO").empty());

  // With everything up, a report relaunches nothing but is still told.
  EXPECT_TRUE(reconnect_after_change(f.supervision(), NetworkChange::Resumed).empty());
  EXPECT_EQ(reconnect_events(f), (std::vector<Json>{Json::parse(R"({"reason":"network","tunnelIds":["waiting"]})"),
                                                     Json::parse(R"({"reason":"resume","tunnelIds":[]})")}));
}

// The agent says a line, as it would on its own.
void say(const CoreFixture& f, const std::string& tunnel_id, const std::string& line) {
  const auto config = tunnel_config_path(f.core->folders, tunnel_id)->string();
  nv::testing::write_file(config + ".say.tmp", line + "\n");
  std::filesystem::rename(config + ".say.tmp", config + ".say");
}

// An agent retrying a lost connection keeps its run id, and with it the session the
// node holds for it; a new agent is refused its proxies until the node drops that
// session. So it is replaced only once the node's timeout has passed since the loss.
TEST(Reconnect, ReplacesAnAgentRetryingALostConnectionOnlyOnceTheNodeHasDroppedItsSession) {
  CoreFixture f;
  std::atomic<std::uint64_t> boot_ms{0};
  f.core->frpc.clock.boot_ms = [&] { return boot_ms.load(); };
  ASSERT_EQ(f.core->config.node_session_timeout, std::chrono::seconds(90));
  f.write_agent(kAgent);
  f.write_config("t1", "talk-first\n");
  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}}).ok());
  ASSERT_TRUE(wait_until([&] { return f.status("t1") == "running"; }));
  const int old_pid = pids_of(f, "t1").at(0);

  // Timed from the loss, not from the login, and not again from each failed retry.
  boot_ms = 50'000;
  say(f, "t1", "[I] [service.go:259] try to connect to server...");
  ASSERT_TRUE(wait_until([&] { return f.status("t1") == "errored"; }));
  boot_ms = 60'000;
  say(f, "t1", "[W] [service.go:300] connect to server error: dial tcp 10.0.0.1:7000: i/o timeout");
  ASSERT_TRUE(wait_until([&] { return f.statuses("t1").size() == 4; }));

  boot_ms = 50'000 + 89'999;
  EXPECT_TRUE(reconnect_after_change(f.supervision(), NetworkChange::NetworkBack).empty());
  EXPECT_TRUE(process_alive(old_pid));
  EXPECT_EQ(pids_of(f, "t1").size(), 1u);
  const auto before = f.log_messages("t1", "INFO");
  EXPECT_EQ(std::count(before.begin(), before.end(), "网络已恢复，立即重新连接"), 0);

  boot_ms = 50'000 + 90'000;
  EXPECT_EQ(reconnect_after_change(f.supervision(), NetworkChange::Resumed), std::vector<std::string>{"t1"});
  EXPECT_TRUE(wait_until([&] { return f.statuses("t1").back() == "running"; }));
  EXPECT_TRUE(wait_until([&] { return !process_alive(old_pid); }));
  EXPECT_EQ(pids_of(f, "t1").size(), 2u);
  EXPECT_EQ(f.statuses("t1"), (std::vector<std::string>{"starting", "running", "errored", "errored", "starting", "running"}));
  const auto info = f.log_messages("t1", "INFO");
  EXPECT_EQ(std::count(info.begin(), info.end(), "系统已从睡眠中唤醒，立即重新连接"), 1);
  // The killed agent's exit belongs to the old run: no back-off notice follows it.
  EXPECT_EQ(f.log_messages("t1", "WARN").size(), 1u);
  EXPECT_EQ(reconnect_events(f), (std::vector<Json>{Json::parse(R"({"reason":"network","tunnelIds":[]})"),
                                                     Json::parse(R"({"reason":"resume","tunnelIds":["t1"]})")}));
}

}  // namespace
}  // namespace nv::frpc
