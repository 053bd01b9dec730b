/*
 * Drives the tunnel agent supervisor through CoreFixture, with small shell scripts written as the
 * agent executable. frpc_start launches a script, which prints log lines and appends to a spawns
 * file beside its configuration (the directory of its second argument). The tests then read the
 * status and proxy events, the run-log records and the spawn count. Several tests call
 * handle_agent_chunk directly with a preset record generation to see how single output lines
 * change status, proxies and the AgentOutputSeen flags. Others hook the backoff clock or the
 * host's emit callback to stop a tunnel at a chosen moment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <tuple>
#include <thread>

#include "frpc/supervisor.h"
#include "frpc/version.h"
#include "unit/frpc/supervisor_fixture.h"

namespace nv::frpc {
namespace {

using testing::BackoffRecorder;
using testing::CoreFixture;
using testing::process_alive;
using testing::wait_until;

// Logs in, reports two proxies, starts a grandchild that shares its process group, then waits.
const char* kRunningAgent = R"(dir=$(dirname "$2")
echo x >> "$dir/spawns"
echo "2024-01-01 10:00:00 [I] [run1] login to server success, get run id [run1]"
echo "2024-01-01 10:00:00 [I] [run1] [web] start proxy success"
echo "2024-01-01 10:00:00 [W] [run1] [ssh] start error: port already used"
sleep 1000 &
echo $! > "$dir/child.pid"
wait
)";

// value starts at -1, so a pid file that cannot be opened yields -1 rather than a usable pid.
int read_int(const std::filesystem::path& file) {
  std::ifstream in(file);
  int value = -1;
  in >> value;
  return value;
}

// Each test agent appends one line per run, so the line count is the number of launches; a missing
// file counts as 0.
int spawn_count(const CoreFixture& f) {
  std::ifstream in(f.tmp / "config" / "frpc" / "spawns");
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// kRunningAgent reports web as started and ssh as failed, which gives the proxies map
// {"ssh":false,"web":true}; the login and web lines become the two OK records and the ssh error
// the single WARN.
TEST(Supervisor, StartRunsReportsProxiesAndStopKillsTheWholeGroup) {
  CoreFixture f;
  f.write_agent(kRunningAgent);
  f.write_config("t1");

  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}}).ok());
  ASSERT_TRUE(wait_until([&] { return f.events(kProxiesEvent, "t1").size() == 2; }));
  EXPECT_EQ(f.statuses("t1"), (std::vector<std::string>{"starting", "running"}));
  EXPECT_EQ(f.events(kProxiesEvent, "t1").back()["proxies"], Json::parse(R"({"ssh":false,"web":true})"));
  EXPECT_EQ(f.call("frpc_proxies", {{"tunnelId", "t1"}}).value(), Json::parse(R"({"ssh":false,"web":true})"));
  EXPECT_EQ(f.log_messages("t1", "OK").size(), 2u);
  EXPECT_EQ(f.log_messages("t1", "WARN").size(), 1u);
  EXPECT_EQ(f.status("t1"), "running");
  EXPECT_TRUE(f.call("frpc_started_at", {{"tunnelId", "t1"}})->is_number_unsigned());
  EXPECT_EQ(f.call("frpc_started_at_all")->size(), 1u);
  EXPECT_EQ(f.call("frpc_status_all").value(), Json::parse(R"({"t1":"running"})"));

  // A second start while the agent is alive is refused ("this tunnel is already running") instead
  // of launching again; the final spawn_count of 1 confirms that nothing was spawned.
  EXPECT_EQ(f.call("frpc_start", {{"tunnelId", "t1"}}).error(), "该隧道已在运行");

  // The pid file is written only after the script has backgrounded its sleep, so wait for the file
  // before reading it.
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(f.tmp / "config" / "frpc" / "child.pid"); }));
  const int grandchild = read_int(f.tmp / "config" / "frpc" / "child.pid");
  ASSERT_TRUE(process_alive(grandchild));
  // The backgrounded sleep is a grandchild in the script's process group, so its death after stop
  // shows that stop signals the whole group and not only the direct child.
  EXPECT_TRUE(f.call("frpc_stop", {{"tunnelId", "t1"}})->is_null());
  EXPECT_EQ(f.statuses("t1").back(), "stopped");
  EXPECT_TRUE(wait_until([&] { return !process_alive(grandchild); }));
  // Stopping clears the start time and empties the proxies map as well as changing the status.
  EXPECT_TRUE(f.call("frpc_started_at", {{"tunnelId", "t1"}})->is_null());
  EXPECT_EQ(f.call("frpc_proxies", {{"tunnelId", "t1"}}).value(), Json::object());
  EXPECT_EQ(f.status("t1"), "stopped");
  EXPECT_EQ(spawn_count(f), 1);
}

// With no record for the tunnel, stop still emits one stopped event with null detail and cause. It
// creates no record, because status_all, started_at_all and launch_faults_all all stay empty
// afterwards.
TEST(Supervisor, QueriesWithoutRecords) {
  CoreFixture f;
  EXPECT_TRUE(f.call("frpc_stop", {{"tunnelId", "ghost"}})->is_null());
  EXPECT_EQ(f.events(kStatusEvent, "ghost"),
            std::vector<Json>{Json::parse(R"({"tunnelId":"ghost","status":"stopped","detail":null,"cause":null})")});
  EXPECT_EQ(f.status("ghost"), "stopped");
  EXPECT_EQ(f.call("frpc_status_all").value(), Json::object());
  EXPECT_EQ(f.call("frpc_started_at_all").value(), Json::object());
  EXPECT_EQ(f.call("frpc_launch_faults_all").value(), Json::array());
  EXPECT_EQ(f.call("frpc_proxies", {{"tunnelId", "ghost"}}).value(), Json::object());
  EXPECT_TRUE(f.call("frpc_started_at", {{"tunnelId", "ghost"}})->is_null());
  EXPECT_EQ(f.call("frpc_apply_config", {{"tunnelId", "t"}, {"toml", "x"}}).error(),
            "frpc_apply_config 仅在调试构建可用");
  // Without toml the call fails with a different message, so the arguments are checked before the
  // build check.
  EXPECT_NE(f.call("frpc_apply_config", {{"tunnelId", "t"}}).error(), "frpc_apply_config 仅在调试构建可用");
  // None of these calls creates the frpc configuration folder.
  EXPECT_FALSE(std::filesystem::exists(f.tmp / "config" / "frpc"));
}

// The missing configuration is detected before launch, even with an agent present, so no starting
// status is emitted.
TEST(Supervisor, StartWithoutConfigurationFailsWithoutEvent) {
  CoreFixture f;
  f.write_agent(kRunningAgent);
  EXPECT_EQ(f.call("frpc_start", {{"tunnelId", "t1"}}).error(), "frpc 配置不存在，请先同步该隧道配置（frpc_sync）");
  EXPECT_TRUE(f.statuses("t1").empty());
}

TEST(Supervisor, LaunchFaults) {
  struct Row {
    const char* name;
    const char* agent;  // nullptr: no agent file at all
    std::string detail_prefix;
  };
  const Row rows[] = {
      {"missing executable", nullptr, "启动失败："},
      {"exit without output", "echo x >> \"$(dirname \"$2\")/spawns\"\nexit 3\n", "frpc 异常退出（退出码 3），未产生任何输出"},
      {"killed without output", "echo x >> \"$(dirname \"$2\")/spawns\"\nkill -9 $$\n", "frpc 异常退出，未产生任何输出"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CoreFixture f;
    // A 1 ms backoff makes any relaunch quick enough to show up in spawn_count during the 100 ms
    // sleep below.
    f.core->frpc.clock.backoff_wait = [](std::uint32_t) { return std::chrono::milliseconds(1); };
    if (row.agent) f.write_agent(row.agent);
    f.write_config("t1");
    auto started = f.call("frpc_start", {{"tunnelId", "t1"}});
    // Two statuses means starting followed by the final errored one.
    ASSERT_TRUE(wait_until([&] { return f.statuses("t1").size() >= 2; }));
    const Json last = f.events(kStatusEvent, "t1").back();
    EXPECT_EQ(last["status"], "errored");
    EXPECT_EQ(last["cause"], "launch");
    // rfind(prefix, 0) == 0 checks that the detail begins with the prefix. Each of the three rows
    // must end as errored with cause "launch" and must be listed as a launch fault.
    EXPECT_EQ(last["detail"].get<std::string>().rfind(row.detail_prefix, 0), 0u) << last["detail"];
    EXPECT_EQ(f.call("frpc_launch_faults_all").value(), Json::array({"t1"}));
    // With no executable the start call itself fails, and its error text is the remainder of the
    // detail after the prefix; the relaunch checks below need a script that actually ran.
    if (!row.agent) {
      EXPECT_EQ("启动失败：" + started.error(), last["detail"]);
      continue;
    }
    EXPECT_TRUE(started.ok());
    ASSERT_TRUE(wait_until([&] { return !f.log_messages("t1", "ERR").empty(); }));
    // An agent that exits at once without any output is treated as blocked or damaged, and
    // relaunching stops with this ERR record.
    EXPECT_EQ(f.log_messages("t1", "ERR").back(),
              "frpc 启动后立即异常退出且无任何输出，疑似被安全软件拦截或组件损坏，已停止重连");
    // No relaunch follows; a start clears the fault.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(spawn_count(f), 1);
    f.write_agent(kRunningAgent);
    ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}}).ok());
    EXPECT_EQ(f.call("frpc_launch_faults_all").value(), Json::array());
  }
}

// Prints one line per run, logs in on the third run only, then exits 1.
const char* kCrashingAgent = R"(dir=$(dirname "$2")
echo x >> "$dir/spawns"
n=$(wc -l < "$dir/spawns")
if [ "$n" -eq 3 ]; then echo "[I] [r] login to server success"; else echo "[I] starting"; fi
exit 1
)";

// kCrashingAgent exits with code 1 on every run after printing one line, so each run counts as a
// crash after output rather than as a launch fault.
TEST(Supervisor, CrashAfterOutputRelaunchesWithBackoffSeries) {
  CoreFixture f;
  BackoffRecorder waits(*f.core);
  f.write_agent(kCrashingAgent);
  f.write_config("t1");
  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}}).ok());
  // Nine waits cover the reset after the third run's login and the cap: 1, 2, then 1, 2, 4, 8, 16,
  // and 32 capped to 30, then 30 again.
  ASSERT_TRUE(wait_until([&] { return waits.count() >= 9; }));
  ASSERT_TRUE(f.call("frpc_stop", {{"tunnelId", "t1"}}).ok());
  // The login on the third run starts the series again.
  EXPECT_EQ(waits.first(9), (std::vector<std::uint32_t>{1, 2, 1, 2, 4, 8, 16, 30, 30}));
  const auto warns = f.log_messages("t1", "WARN");
  ASSERT_GE(warns.size(), 3u);
  EXPECT_EQ(warns[0], "frpc 退出，1s 后重连（第 1 次）…");
  EXPECT_EQ(warns[1], "frpc 退出，2s 后重连（第 2 次）…");
  EXPECT_EQ(warns[2], "frpc 退出，1s 后重连（第 1 次）…");
  const auto events = f.events(kStatusEvent, "t1");
  EXPECT_EQ(events[0]["status"], "starting");
  // A crash after output reports errored with the exit code as detail and a null cause, unlike the
  // "launch" cause of a fault.
  EXPECT_EQ(events[1], Json::parse(R"({"tunnelId":"t1","status":"errored","detail":"退出码 1","cause":null})"));
  EXPECT_EQ(events[2]["status"], "errored") << "a relaunch stays errored until the agent logs in";
  // Exits that follow output never enter the launch-fault list.
  EXPECT_EQ(f.call("frpc_launch_faults_all").value(), Json::array());
}

TEST(Supervisor, StopDuringBackoffPreventsRelaunch) {
  CoreFixture f;
  // The hook runs while the supervisor is about to wait before a relaunch. Stopping from inside it
  // checks that the relaunch sees the stop and gives up, so only one spawn is ever recorded.
  f.core->frpc.clock.backoff_wait = [&](std::uint32_t) {
    EXPECT_TRUE(stop_agent(f.supervision(), "t1").ok());  // the user stops while the wait is pending
    return std::chrono::milliseconds(1);
  };
  f.write_agent(kCrashingAgent);
  f.write_config("t1");
  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}}).ok());
  ASSERT_TRUE(wait_until([&] { return f.statuses("t1").back() == "stopped"; }));
  // Leaves time for a wrong relaunch to append to spawns before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(spawn_count(f), 1);
  EXPECT_EQ(f.statuses("t1").back(), "stopped");
}

TEST(Supervisor, ChunkHandlingFollowsTheCurrentGeneration) {
  CoreFixture f;
  // The record's generation is 5, so a chunk tagged 4 belongs to a superseded run and must change
  // nothing: seen stays false, nothing is emitted and the status stays stopped.
  f.core->frpc.agents.with([](AgentMap& agents) { agents["t1"].generation = 5; });
  AgentOutputSeen seen;
  // The whitespace-only middle line is dropped. The leading spaces of the proxy line are kept in
  // the run log, as the expected messages and the on-disk record show.
  const std::string chunk = "[I] [r] login to server success\n    \n  [I] [r] [web] start proxy success\n";

  handle_agent_chunk(f.supervision(), "t1", 4, chunk, seen);
  EXPECT_FALSE(seen.any);
  EXPECT_TRUE(f.host.emitted().empty());
  EXPECT_EQ(f.status("t1"), "stopped");

  handle_agent_chunk(f.supervision(), "t1", 5, chunk, seen);
  EXPECT_TRUE(seen.any);
  EXPECT_EQ(f.log_messages("t1"),
            (std::vector<std::string>{"[I] [r] login to server success", "  [I] [r] [web] start proxy success"}));
  // With a matching generation the login line alone moves the status to running, and the proxy
  // line produces one proxies event.
  EXPECT_EQ(f.statuses("t1"), std::vector<std::string>{"running"});
  EXPECT_EQ(f.events(kProxiesEvent, "t1").size(), 1u);
  // Run-log records reach the disk too.
  auto log = tunnel_log_path(f.core->folders, "t1");
  EXPECT_NE(nv::testing::read_file(*log).find("\tOK\t  [I] [r] [web] start proxy success\n"), std::string::npos);
}

// Chunks as the reader hands them on: up to the last line end, so each coloured
// line after the first starts with the reset that closed the previous one.
TEST(Supervisor, LostControlConnectionIsErroredUntilTheNextLogin) {
  CoreFixture f;
  f.core->frpc.agents.with([](AgentMap& agents) {
    agents["t1"].generation = 5;
    agents["t1"].status = TunnelStatus::Starting;
  });
  const std::string id = "8a4c1f0e2b3d5a69", at = "2025-03-14 09:26:53.512 ";
  // Each step pairs a chunk with the whole status history expected after it. A heartbeat timeout
  // after a login marks errored, a reconnect attempt changes nothing, and the next login returns
  // to running.
  const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
      {"\x1b[1;34m" + at + "[I] [client/service.go:314] try to connect to server...\n", {}},
      {"\x1b[0m\x1b[1;34m" + at + "[I] [client/service.go:306] [" + id + "] login to server success, get run id [" + id + "]\n",
       {"running"}},
      {"\x1b[0m\x1b[1;34m" + at + "[I] [client/control.go:172] [" + id + "] [web] start proxy success\n", {"running"}},
      {"\x1b[0m\x1b[1;33m" + at + "[W] [client/control.go:349] [" + id + "] heartbeat timeout\n", {"running", "errored"}},
      {"\x1b[0m\x1b[1;34m" + at + "[I] [client/service.go:314] [" + id + "] try to connect to server...\n",
       {"running", "errored"}},
      {"\x1b[0m\x1b[1;34m" + at + "[I] [client/service.go:306] [" + id + "] login to server success, get run id [" + id + "]\n",
       {"running", "errored", "running"}},
      {"\x1b[0m", {"running", "errored", "running"}},
  };
  AgentOutputSeen seen;
  for (const auto& [chunk, statuses] : steps) {
    handle_agent_chunk(f.supervision(), "t1", 5, chunk, seen);
    EXPECT_EQ(f.statuses("t1"), statuses) << chunk;
  }
  // Six lines, and the last reset, alone after the final line end, is none.
  EXPECT_EQ(f.log_messages("t1").size(), 6u);
  // Colour escapes are stripped from every record before it reaches the run log.
  for (const auto& m : f.log_messages("t1")) EXPECT_EQ(m.find('\x1b'), std::string::npos) << "no colour in the run log: " << m;
  const auto proxies = f.events(kProxiesEvent, "t1");
  ASSERT_EQ(proxies.size(), 1u);
  // Only one proxies event was sent, yet the query is empty, so the lost connection clears the
  // proxies without emitting a proxies event.
  EXPECT_TRUE(f.call("frpc_proxies", {{"tunnelId", "t1"}})->empty()) << "the lost connection emptied the proxies";
}

// frpc 0.64 with loginFailExit, word for word: a refusal the server gave a reason
// for ends the agent on purpose; a server it could not reach does not.
TEST(Supervisor, LoginRefusedOnlyAfterTheServersReason) {
  // login_refused is expected only when an [E] line carries the server's reason before the login
  // failure. A dial error or a configuration load error leaves it false.
  const std::string at = "2026-12-13 12:17:35.243 ", why = "token in login doesn't match token from configuration";
  const std::string tail = ". With loginFailExit enabled, no additional retries will be attempted\n";
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"refused token",
       at + "[I] [client/service.go:319] try to connect to server...\n" + at + "[E] [client/service.go:304] " + why + "\n" +
           at + "[W] [client/service.go:322] connect to server error: " + why + "\n" + "login to the server failed: " + why + tail,
       true},
      {"server not reachable",
       at + "[W] [client/service.go:322] connect to server error: dial tcp 127.0.0.1:17999: connect: connection refused\n" +
           "login to the server failed: dial tcp 127.0.0.1:17999: connect: connection refused" + tail,
       false},
      {"a configuration it cannot load", at + "[E] [sub/root.go:160] load frpc config file error: bad\n", false},
  };
  for (const auto& [name, chunk, refused] : cases) {
    CoreFixture f;
    // Generation 1 matches the chunk's tag below, so the chunk is processed.
    f.core->frpc.agents.with([](AgentMap& agents) { agents["t1"].generation = 1; });
    AgentOutputSeen seen;
    handle_agent_chunk(f.supervision(), "t1", 1, chunk, seen);
    EXPECT_EQ(seen.login_refused, refused) << name;
  }
}

// Agents of every version log a lost connection; before the first login the same
// phrases are the agent's normal way in and leave "starting" alone.
TEST(Supervisor, LostConnectionPhrasesOfTheOlderAgent) {
  CoreFixture f;
  f.core->frpc.agents.with([](AgentMap& agents) {
    agents["t1"].generation = 1;
    agents["t1"].status = TunnelStatus::Starting;
  });
  AgentOutputSeen seen;
  const std::string id = "5e8d7c6b5a493827", at = "2022/10/24 02:15:03 ";
  // Before any login a control read error is the agent's normal retry path and emits no status.
  handle_agent_chunk(f.supervision(), "t1", 1, at + "[W] [control.go:265] [" + id + "] read error: EOF\n", seen);
  EXPECT_TRUE(f.statuses("t1").empty());
  handle_agent_chunk(f.supervision(), "t1", 1,
                     at + "[I] [service.go:349] [" + id + "] login to server success, get run id [" + id + "]\n" + at +
                         "[W] [proxy.go:210] [" + id + "] [ssh] read error: EOF\n",
                     seen);
  EXPECT_EQ(f.statuses("t1"), std::vector<std::string>{"running"}) << "a proxy's read error is no lost connection";
  // After a login the same control read error marks errored and clears the start time.
  handle_agent_chunk(f.supervision(), "t1", 1, at + "[W] [control.go:265] [" + id + "] read error: EOF\n", seen);
  EXPECT_EQ(f.statuses("t1"), (std::vector<std::string>{"running", "errored"}));
  EXPECT_TRUE(f.call("frpc_started_at", {{"tunnelId", "t1"}})->is_null());
}

TEST(Supervisor, RefusedRunLogWritesStillSendEventsAndKeepWatching) {
  CoreFixture f;
  // A plain file occupies the tunnels log folder's path, so every run-log write fails. The events
  // and in-memory records must still arrive, and reading must continue to the second line printed
  // 0.2 s later.
  nv::testing::write_file(f.tmp / "logs" / "tunnels", "a file where the log folder should be");
  f.write_agent("echo \"[I] [r] login to server success\"\nsleep 0.2\necho \"[I] [r] [web] start proxy success\"\nexec sleep 1000\n");
  f.write_config("t1");
  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}}).ok());
  EXPECT_TRUE(wait_until([&] { return f.events(kProxiesEvent, "t1").size() == 1; }));
  EXPECT_EQ(f.log_messages("t1").size(), 2u);
  EXPECT_EQ(f.status("t1"), "running");
}

TEST(Supervisor, ConcurrentRestartsLeaveOneAgent) {
  CoreFixture f;
  f.write_agent("echo $$ >> \"$(dirname \"$2\")/pids\"\necho \"[I] [r] login to server success\"\nexec sleep 1000\n");
  f.write_config("t1");
  std::vector<std::thread> syncs;
  // Four threads restart at once, ignoring results because some may be superseded. Each launched
  // script records its pid, and exactly one must stay alive, with the tunnel ending up running.
  for (int i = 0; i < 4; ++i) syncs.emplace_back([&] { (void)restart_agent(f.supervision(), "t1"); });
  for (auto& t : syncs) t.join();
  auto alive = [&] {
    int count = 0;
    std::ifstream in(f.tmp / "config" / "frpc" / "pids");
    for (int pid; in >> pid;) count += process_alive(pid);
    return count;
  };
  EXPECT_TRUE(wait_until([&] { return alive() == 1; }));
  EXPECT_TRUE(wait_until([&] { return f.status("t1") == "running"; }));
}

TEST(Supervisor, LaunchSupersededWhileSpawningIsKilled) {
  CoreFixture f;
  f.write_agent("sleep 1000\n");  // the shell stays, with the configuration path on its command line
  f.write_config("t1");
  bool stopped = false;
  // The hook stops the tunnel on the first starting event, while the launch is still spawning;
  // std::exchange makes it fire once only.
  f.host.on_emit = [&](const std::string& event, const Json& payload) {
    if (event == kStatusEvent && payload["status"] == "starting" && !std::exchange(stopped, true))
      EXPECT_TRUE(stop_agent(f.supervision(), "t1").ok());
  };
  // The superseded start still reports success. The history lists stopped before starting, and the
  // record ends up stopped.
  EXPECT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}})->is_null());
  EXPECT_EQ(f.statuses("t1"), (std::vector<std::string>{"stopped", "starting"}));
  EXPECT_EQ(f.status("t1"), "stopped");
  // The process may be killed before the script runs a line, so look for it by its command line.
  EXPECT_TRUE(wait_until([&] { return testing::agents_running(*tunnel_config_path(f.core->folders, "t1")) == 0; }));
  // The record holds no process, so the next start is not refused.
  f.host.on_emit = nullptr;
  EXPECT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}})->is_null());
}

TEST(Supervisor, ExitAndLogoutCleanUps) {
  CoreFixture f;
  f.write_agent("echo $$ >> \"$(dirname \"$2\")/pids\"\necho \"[I] [r] login to server success\"\nexec sleep 1000\n");
  f.write_config("a");
  f.write_config("b");
  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "a"}}).ok());
  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "b"}}).ok());
  ASSERT_TRUE(wait_until([&] { return f.status("a") == "running" && f.status("b") == "running"; }));
  std::vector<int> pids;
  {
    std::ifstream in(f.tmp / "config" / "frpc" / "pids");
    for (int pid; in >> pid;) pids.push_back(pid);
  }
  ASSERT_EQ(pids.size(), 2u);

  f.host.clear_calls();
  const auto before = f.host.emitted().size();
  // kill_all_agents kills the agents but emits nothing and keeps both records, as the unchanged
  // event count and the two entries in status_all show.
  kill_all_agents(f.core->frpc);
  EXPECT_TRUE(wait_until([&] { return !process_alive(pids[0]) && !process_alive(pids[1]); }));
  // Gives any late exit handling time to emit before the event count is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(f.host.emitted().size(), before) << "the final exit sends nothing";
  EXPECT_EQ(f.call("frpc_status_all")->size(), 2u);

  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "a"}}).ok());
  ASSERT_TRUE(wait_until([&] { return f.status("a") == "running"; }));
  // Logout stops every tunnel with a stopped event each and removes the records, so status_all
  // ends empty.
  stop_all_agents_for_logout(f.supervision());
  EXPECT_EQ(f.statuses("a").back(), "stopped");
  EXPECT_EQ(f.statuses("b").back(), "stopped");
  EXPECT_EQ(f.call("frpc_status_all").value(), Json::object());
}

TEST(AgentVersion, ReadCachedAndRetried) {
  CoreFixture f;
  auto version = [&] { return f.call("frpc_version").value(); };
  // With no agent file the actual version is null and the agent counts as unavailable.
  EXPECT_EQ(version(), Json::parse(R"({"expected":"0.71.0","actual":null})"));
  EXPECT_EQ(f.call("frpc_available").value(), false);

  f.write_agent("echo broken; exit 1\n");
  // A failed read is not cached: the next call runs the new agent and reads its version.
  EXPECT_TRUE(version()["actual"].is_null());
  f.write_agent("printf '  vv0.71.0\\n'\n");
  EXPECT_EQ(f.call("frpc_available").value(), true);
  EXPECT_EQ(version()["actual"], "0.71.0");
  f.write_agent("echo 9.9.9\n");
  EXPECT_EQ(version()["actual"], "0.71.0") << "a read version is kept for the process";

  struct Row {
    std::string output;
    std::optional<std::string> parsed;
  };
  // Parsing trims surrounding whitespace and leading "v"s, rejects an empty result, and accepts at
  // most 32 characters: 32 ones pass, 33 fail.
  const Row rows[] = {{"0.71.0\n", "0.71.0"}, {"v\n", std::nullopt}, {"", std::nullopt},
                      {"\tv0.1\r\n", "0.1"}, {std::string(32, '1'), std::string(32, '1')},
                      {std::string(33, '1'), std::nullopt}};
  for (const auto& row : rows) EXPECT_EQ(parse_agent_version(row.output), row.parsed) << row.output;
}

}  // namespace
}  // namespace nv::frpc
