/*
 * Drives the supervision code with the dev agent binary against the dev service and checks the
 * exact frpc core log lines it writes. A memory sink is attached to the frpc logger for the span
 * of a test. Each table row sets a service scenario and triggers a sync or start. It then waits
 * for the expected entries plus a pause, and compares them once run-dependent parts become
 * placeholders. Rows share one LiveCore and run in order, so later rows clear scenario keys that
 * earlier rows set.
 */
#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <regex>

#include "base/log.h"
#include "frpc/lifecycle.h"
#include "frpc/files.h"
#include "support/dev_service.h"
#include "unit/fakes/scoped_env.h"
#include "unit/frpc/supervisor_fixture.h"

namespace nv::frpc {
namespace {

using testing::CoreFixture;
using testing::wait_until;

const std::filesystem::path kStandInAgent = std::filesystem::path(NV_SOURCE_DIR) / "devservice" / "dist" / "frpc";

// The core log of the agent supervision, kept in memory as "level|message".
class MemorySink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Returns a copy taken under the sink's mutex, so the test can read while a logging thread
  // writes.
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 protected:
  // base_sink calls this with mutex_ already held. Level names are spdlog's own, so a warn entry
  // appears as "warning|...".
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const auto level = spdlog::level::to_string_view(msg.level);
    entries_.push_back(std::string(level.data(), level.size()) + "|" + std::string(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}

 private:
  std::vector<std::string> entries_;
};

struct CapturedLog {
  std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
  // The sink is added to the frpc logger's sinks for this object's lifetime. The destructor
  // removes it, so it stops collecting after the test.
  CapturedLog() { log::frpc()->sinks().push_back(sink); }
  ~CapturedLog() {
    auto& sinks = log::frpc()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
  }
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // An empty pattern would match at every position, so the text is returned unchanged.
  if (from.empty()) return text;
  // The next search starts after the inserted text, so a replacement containing the pattern is not
  // replaced again. For example, replacing "a" by "aa" in "aa" gives "aaaa".
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A signed-in core running the stand-in agent against the stand-in service.
struct LiveCore : CoreFixture {
  test::DevService& service = test::DevService::get();
  // Each LiveCore asks the service for a fresh session key and signs the core in with it.
  std::string key = service.control("POST", "/__dev/session")["key"].get<std::string>();
  LiveCore() : CoreFixture(kStandInAgent) {
    core->config.dev_ca_file = service.ca_file;
    core->session.key.set(key);
  }
  CommandResult sync(const std::string& tunnel_id) {
    return call("frpc_sync", {{"tunnelId", tunnel_id}, {"baseUrl", service.api_base}});
  }
  void scenario(const Json& body) { service.control("POST", "/__dev/scenario", body); }
  std::string config_path(const std::string& tunnel_id) const {
    // The result is dereferenced, so the tunnel id must give a path.
    return tunnel_config_path(core->folders, tunnel_id)->string();
  }
};

// What varies from run to run becomes a placeholder: paths, process ids, the
// agent's timestamps and run ids, and an error text the system supplies.
std::string normalise(std::string entry, const LiveCore& f, const std::string& error) {
  // Paths and the error text are replaced first, as literal text, before any regex can alter them.
  entry = replace_all(entry, f.config_path("1001"), "<cfg>");
  entry = replace_all(entry, f.config_path("7"), "<cfg7>");
  // An empty error leaves the entry unchanged, because replace_all returns early.
  entry = replace_all(entry, error, "<err>");
  entry = std::regex_replace(entry, std::regex("pid=\\d+"), "pid=<pid>");
  // Matches timestamps of the form yyyy-mm-dd hh:mm:ss.mmm.
  entry = std::regex_replace(entry, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"), "<time>");
  // Any run of 16 lowercase hex digits becomes <run>, wherever it falls in the line.
  return std::regex_replace(entry, std::regex("[0-9a-f]{16}"), "<run>");
}

// Every sync row starts with the fetch entry. Once the config is written, the write and spawn
// entries follow.
const std::string kFetch = "info|[frpc] sync 拉取配置 tunnel=1001";
const std::string kWritten = "info|[frpc] sync 配置已落盘 tunnel=1001，启动中…";
const std::string kSpawned = "info|[frpc] spawn 成功 tunnel=1001 pid=<pid> cfg=<cfg>";

TEST(AgentOutputLive, CoreLogOfTheSupervisionAndSyncRules) {
  test::DevService::get().reset();
  LiveCore f;
  CapturedLog captured;
  struct Row {
    const char* what;
    std::function<std::string()> act;  // returns an error text to stand as "<err>", or nothing
    std::vector<std::string> entries;
  };
  const Row rows[] = {
      {"refused with 401",
       [&] {
         f.scenario({{"config", "unauthorized"}});
         f.sync("1001");
         return std::string();
       },
       {kFetch, "warning|[frpc] sync 鉴权失败 tunnel=1001 http=401"}},
      {"server error",
       [&] {
         f.scenario({{"config", "server_error"}});
         f.sync("1001");
         return std::string();
       },
       {kFetch, "error|[frpc] sync 拉取配置失败 tunnel=1001 http=500"}},
      {"expired session in the envelope",
       [&] {
         f.scenario({{"config", "expired"}});
         f.sync("1001");
         return std::string();
       },
       {kFetch, "warning|[frpc] sync 会话失效 tunnel=1001 code=30005"}},
      {"refused by the service",
       [&] {
         f.scenario({{"config", "refused"}});
         f.sync("1001");
         return std::string();
       },
       {kFetch, "error|[frpc] sync 被后端拒绝 tunnel=1001 msg=隧道配置生成失败，请稍后重试"}},
      {"signed out while the request is out",
       [&] {
         // Clears the config scenario and holds the config endpoint for 1500 ms times time_scale,
         // leaving time to sign out mid-request.
         f.scenario({{"config", nullptr}, {"delay", {{"/user/tunnel/config", static_cast<int>(1500 * test::time_scale())}}}});
         std::optional<CommandResult> result;
         std::mutex m;
         dispatch_command(*f.core, "frpc_sync", {{"tunnelId", "1001"}, {"baseUrl", f.service.api_base}}, "console",
                          [&](CommandResult r) {
                            std::lock_guard lock(m);
                            result = std::move(r);
                          });
         // After 400 ms the request is still held when the key is cleared. The sync then notices
         // the sign-out and cancels the start.
         std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(400 * test::time_scale())));
         f.core->session.key.set(std::nullopt);
         wait_until([&] {
           std::lock_guard lock(m);
           return result.has_value();
         }, 20);
         // The key and the delay are put back for the rows that follow.
         f.core->session.key.set(f.key);
         f.scenario({{"delay", nullptr}});
         return std::string();
       },
       {kFetch, "warning|[frpc] sync 期间检测到已登出，取消本次启动 tunnel=1001"}},
      {"an agent with a refused proxy: the failed proxy's line is a warn entry without colour",
       [&] {
         // The agent is told to fail proxy tcp_2001. Its own line appears as a warning entry, kept
         // as the agent wrote it.
         f.scenario({{"config", nullptr}, {"proxy_error", {{"name", "tcp_2001"}, {"reason", "port not allowed"}}}});
         f.sync("1001");
         return std::string();
       },
       {kFetch, kWritten, kSpawned,
        "warning|[frpc:1001] <time> [W] [client/control.go:170] [<run>] [tcp_2001] start error: port not allowed"}},
      {"a refused login ends the agent for good",
       [&] {
         // Clears proxy_error and makes the server refuse login. The agent's three lines are
         // followed by the supervisor's exit entry, with no relaunch.
         f.scenario({{"proxy_error", nullptr}, {"refuse_login", {{"reason", "账号已被停用"}}}});
         f.sync("1001");
         return std::string();
       },
       {kFetch, kWritten, kSpawned, "error|[frpc:1001] <time> [E] [client/service.go:284] 账号已被停用",
        "warning|[frpc:1001] <time> [W] [client/service.go:262] connect to server error: 账号已被停用",
        "error|[frpc:1001] login to the server failed: 账号已被停用. With loginFailExit enabled, no additional retries "
        "will be attempted",
        "warning|[frpc] 登录被拒绝后退出 tunnel=1001 code=1（不重连）"}},
      {"an agent that cannot reach its server ends; its relaunch finds no configuration",
       [&] {
         // The config points the agent at port 9 on the loopback address with loginFailExit on, so
         // the first failed connection ends the agent.
         f.scenario({{"refuse_login", nullptr},
                     {"config", {{"status", 200}, {"body", "serverAddr = \"127.0.0.1\"\nserverPort = 9\nloginFailExit = true\n"}}}});
         // The backoff hook deletes the config and waits only 50 ms. The relaunch then finds no
         // configuration, and the reconnect fails.
         f.core->frpc.clock.backoff_wait = [&](std::uint32_t) {
           std::filesystem::remove(f.config_path("1001"));
           return std::chrono::milliseconds(50);
         };
         f.sync("1001");
         return std::string();
       },
       {kFetch, kWritten, kSpawned,
        "warning|[frpc:1001] <time> [W] [client/service.go:262] connect to server error: dial tcp 127.0.0.1:9: connect: "
        "connection refused",
        "error|[frpc:1001] login to the server failed: dial tcp 127.0.0.1:9: connect: connection refused. With "
        "loginFailExit enabled, no additional retries will be attempted",
        "warning|[frpc] 非预期退出 tunnel=1001 code=1（将退避重连）",
        "error|[frpc] start 中止：配置不存在 tunnel=1001 path=<cfg>",
        "error|[frpc] 重连失败 tunnel=1001: frpc 配置不存在，请先同步该隧道配置（frpc_sync）"}},
      {"an agent that dies without a word",
       [&] {
         f.scenario({{"config", nullptr}});
         nv::testing::ScopedEnv silent{{"NV_FAKE_FRPC_MODE", "silent-exit"}};
         // The agent inherits the environment at the spawn, which comes before the reply.
         f.sync("1001");
         return std::string();
       },
       {kFetch, kWritten, kSpawned, "warning|[frpc] 零输出退出 tunnel=1001 code=1（本机核心组件故障·不重连）"}},
      {"an agent that cannot be spawned",
       [&] {
         // A missing agent_path makes the spawn fail. The system's error text is returned to stand
         // as <err>, and the path is restored.
         f.core->config.agent_path = f.tmp / "missing" / "frpc";
         auto error = f.sync("1001").error();
         f.core->config.agent_path = kStandInAgent;
         return error;
       },
       {kFetch, kWritten, "error|[frpc] spawn 失败 tunnel=1001: <err>"}},
      {"a start before any sync",
       [&] { return f.call("frpc_start", {{"tunnelId", "7"}}).error(); },
       {"error|[frpc] start 中止：配置不存在 tunnel=7 path=<cfg7>"}},
      {"sign-out",
       [&] {
         // Sign-out cleanup logs one info entry and no others.
         clean_up_after_sign_out(f.supervision());
         return std::string();
       },
       {"info|[frpc] 登出清理：已停止全部隧道并删除配置 + 日志目录"}},
  };
  for (const auto& row : rows) {
    // Each row starts from an empty sink, so only its own entries are compared.
    captured.sink->clear();
    const std::string error = row.act();
    // Waits until at least the expected number of entries has arrived, or until wait_until gives
    // up.
    wait_until([&] { return captured.sink->entries().size() >= row.entries.size(); }, 20);
    // Room for an entry that should not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(300 * test::time_scale())));
    std::vector<std::string> seen;
    // Placeholders are put in before comparing, with this row's error text as <err>.
    for (const auto& entry : captured.sink->entries()) seen.push_back(normalise(entry, f, error));
    EXPECT_EQ(seen, row.entries) << row.what;
  }
}

// The agent logs in again by itself after a lost connection; meanwhile the tunnel is down.
TEST(AgentOutputLive, LostConnectionIsErroredUntilTheAgentLogsInAgain) {
  // Runs once for each agent log format, selected through NV_FAKE_FRPC_LOG_FORMAT, each time with
  // a reset service and a new core.
  for (const std::string format : {"current", "legacy"}) {
    test::DevService::get().reset();
    LiveCore f;
    nv::testing::ScopedEnv env{{"NV_FAKE_FRPC_LOG_FORMAT", format}};
    ASSERT_TRUE(f.sync("1001").ok()) << format;
    ASSERT_TRUE(wait_until([&] { return f.status("1001") == "running"; }, 20)) << format;
    ASSERT_TRUE(wait_until([&] { return !f.call("frpc_proxies", {{"tunnelId", "1001"}})->empty(); }, 20)) << format;

    // With node 101 down, the tunnel must turn errored, its proxy list must empty and its start
    // time must be cleared.
    f.service.control("POST", "/__dev/node", {{"node_id", 101}, {"down", true}});
    EXPECT_TRUE(wait_until([&] { return f.status("1001") == "errored"; }, 20)) << format;
    EXPECT_TRUE(f.call("frpc_proxies", {{"tunnelId", "1001"}})->empty()) << format;
    EXPECT_TRUE(f.call("frpc_started_at", {{"tunnelId", "1001"}})->is_null()) << format;

    // The lost connection itself marks the tunnel down, before any failed attempt to log in again.
    std::vector<std::string> order;
    // Walks the emitted events for tunnel 1001 in order, noting the errored status and each
    // connect-to-server-error log line. The first note must be the status.
    for (const auto& e : f.host.emitted()) {
      if (e.payload.value("tunnelId", "") != "1001") continue;
      if (e.event == kStatusEvent && e.payload["status"] == "errored") order.push_back("errored");
      if (e.event == kLogEvent && e.payload["m"].get<std::string>().find("connect to server error") != std::string::npos)
        order.push_back("retry failed");
    }
    ASSERT_FALSE(order.empty()) << format;
    EXPECT_EQ(order.front(), "errored") << format;

    // Once node 101 is back, the same agent logs in again by itself, so one agent is still running
    // with this config.
    f.service.control("POST", "/__dev/node", {{"node_id", 101}, {"down", false}});
    EXPECT_TRUE(wait_until([&] { return f.status("1001") == "running"; }, 30)) << format;
    EXPECT_EQ(testing::agents_running(f.config_path("1001")), 1) << format << ": the same agent, not a relaunch";
    // Only the first three statuses are checked: starting, running, errored.
    const auto statuses = f.statuses("1001");
    ASSERT_GE(statuses.size(), 3u) << format;
    EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 3),
              (std::vector<std::string>{"starting", "running", "errored"}))
        << format;
    // Stops the tunnel before the next format's pass.
    f.call("frpc_stop", {{"tunnelId", "1001"}});
  }
}

}  // namespace
}  // namespace nv::frpc
