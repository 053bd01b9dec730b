/*
 * Supervises tunnel agents. start_agent claims a new generation in the registry, spawns the agent
 * outside the lock, and keeps the kill handle only if that generation still stands. It then hands
 * the run to a watcher coroutine, which passes each output chunk to handle_agent_chunk; that
 * function stores and sends log records, updates status and proxy state, and notes what it has
 * seen. At exit, handle_agent_exit either gives up or relaunches after a back-off. The per-tunnel
 * generation counter is the shared guard: stop, restart and every start bump it, and each later
 * step rechecks it under the registry lock, so a superseded run changes nothing.
 */
#include "frpc/supervisor.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/as_tuple.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/events.h"
#include "base/log.h"
#include "base/runtime.h"
#include "base/config.h"
#include "frpc/agent_process.h"
#include "frpc/files.h"
#include "frpc/output.h"
#include "frpc/run_log.h"

namespace nv::frpc {

namespace asio = boost::asio;

namespace {

// How long output still buffered after an exit may take to arrive.
constexpr std::chrono::milliseconds kDrainLimit{2000};

// Renders an exit code for log lines; an absent code reads "none".
std::string exit_code_text(const std::optional<int>& code) { return code ? std::to_string(*code) : "none"; }

// The watcher of one launched agent: reads its output until the agent exits and
// its streams are drained, then decides on the exit. It owns the process; the registry only holds the kill end.
asio::awaitable<void> supervise_agent(Supervision s, std::string tunnel_id, AgentRunPtr run, std::uint64_t generation);

void start_watcher(Supervision s, const std::string& tunnel_id, AgentRunPtr run, std::uint64_t generation) {
  // make_strand creates a fresh strand for each watcher, so one watcher's chunk and exit handling
  // run one at a time on the shared io context.
  asio::co_spawn(asio::make_strand(s.runtime.io), supervise_agent(s, tunnel_id, std::move(run), generation),
                 asio::detached);
}

}  // namespace

std::uint32_t backoff_seconds(std::uint32_t attempts_so_far) {
  // Doubles from one second and caps at 30. Attempts 0, 1, 2, 3 and 4 give 1, 2, 4, 8 and 16.
  // Attempt 5 gives min(30, 32) = 30. The inner min stops the shift at 5, so a huge count still
  // gives 30 and never shifts past the word.
  return std::min<std::uint32_t>(30, 1u << std::min<std::uint32_t>(attempts_so_far, 5));
}

void emit_status(Supervision s, const std::string& tunnel_id, TunnelStatus status, const std::optional<std::string>& detail,
                 const std::optional<std::string>& cause) {
  send_console_event(s.events, kStatusEvent, to_json(StatusEvent{tunnel_id, status_text(status), detail, cause}));
}

void set_tunnel_status(Supervision s, const std::string& tunnel_id, TunnelStatus status, std::optional<std::string> detail,
                       std::optional<std::string> cause, std::optional<std::uint64_t> generation) {
  // Both clocks are read before taking the lock, so the closure only assigns.
  const auto now = s.registry.clock.now_ms();
  const auto boot_now = s.registry.clock.boot_ms();
  const bool known = s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    if (it == agents.end()) return false;
    if (generation && it->second.generation != *generation) return false;
    TunnelAgent& agent = it->second;
    // Only a drop from Running to Errored stamps the loss time. Other non-running moves keep
    // whatever mark was there, so a relaunch that fails does not restart the "down since" clock.
    if (agent.status == TunnelStatus::Running && status == TunnelStatus::Errored) agent.connection_lost_at = boot_now;
    agent.status = status;
    // Recomputed on every change, so the flag stays set only while the latest change was tagged
    // "launch".
    agent.launch_fault = cause && *cause == "launch";
    if (status == TunnelStatus::Running) {
      agent.reconnect_attempts = 0;
      agent.connection_lost_at.reset();
      // Keeps the first login time of this run; a repeated Running report does not move it.
      if (!agent.started_at) agent.started_at = now;
    } else {
      agent.started_at.reset();
      agent.proxies.clear();
    }
    return true;
  });
  if (known) emit_status(s, tunnel_id, status, detail, cause);
}

Status start_agent(Supervision s, const std::string& tunnel_id) {
  auto path = tunnel_config_path(s.folders, tunnel_id);
  if (!path) return fail(path.error());
  std::error_code ec;
  // Checked before any claim, so a missing configuration leaves the registry untouched; an error
  // from exists() counts as missing.
  if (!std::filesystem::exists(*path, ec)) {
    log::frpc()->error("[frpc] start 中止：配置不存在 tunnel={} path={}", tunnel_id, path->string());
    return fail("frpc 配置不存在，请先同步该隧道配置（frpc_sync）");
  }

  struct Claim {
    bool already_running = false;
    std::uint64_t generation = 0;
    TunnelStatus status = TunnelStatus::Starting;
  };
  const Claim claim = s.registry.agents.with([&](AgentMap& agents) {
    // operator[] creates the record for a tunnel never seen before.
    TunnelAgent& agent = agents[tunnel_id];
    if (agent.process) return Claim{true};
    // The bump makes any watcher or pending relaunch of an earlier run fail its generation check.
    agent.generation += 1;
    agent.stop_requested = false;
    // While relaunches go on the tunnel stays errored until the agent logs in again.
    agent.status = agent.reconnect_attempts != 0 ? TunnelStatus::Errored : TunnelStatus::Starting;
    agent.started_at.reset();
    agent.connection_lost_at.reset();
    agent.proxies.clear();
    agent.launch_fault = false;
    return Claim{false, agent.generation, agent.status};
  });
  if (claim.already_running) return fail("该隧道已在运行");
  // The status goes out before the spawn, so the console shows the start even while launch_agent
  // is still working.
  emit_status(s, tunnel_id, claim.status, std::nullopt, std::nullopt);

  // Spawned outside the lock, so other tunnels' registry work is not held up by process creation.
  auto launched = launch_agent(s.runtime.io, s.config.agent_path, {"-c", path->string()});
  if (!launched) {
    log::frpc()->error("[frpc] spawn 失败 tunnel={}: {}", tunnel_id, launched.error());
    set_tunnel_status(s, tunnel_id, TunnelStatus::Errored, "启动失败：" + launched.error(), "launch");
    return fail(launched.error());
  }
  log::frpc()->info("[frpc] spawn 成功 tunnel={} pid={} cfg={}", tunnel_id, launched->handle->pid(), path->string());

  const bool kept = s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    // A stop, restart or sign-out between the claim and here bumped the generation or set
    // stop_requested; only an untouched claim may store the handle.
    if (it == agents.end() || it->second.generation != claim.generation || it->second.stop_requested) return false;
    it->second.process = launched->handle;
    return true;
  });
  // No watcher is started for a run that lost its claim.
  if (!kept) {
    log::frpc()->warn("[frpc] 回存时本代已被取代（停止/重启/登出），kill 本次 spawn tunnel={}", tunnel_id);
    (void)launched->handle->kill();
    return ok_status();  // dropping the run reaps the killed process
  }
  // The watcher now owns the run; the registry keeps only the handle used to kill it.
  start_watcher(s, tunnel_id, std::move(launched->run), claim.generation);
  return ok_status();
}

Status stop_agent(Supervision s, const std::string& tunnel_id) {
  auto process = s.registry.agents.with([&](AgentMap& agents) -> std::shared_ptr<AgentHandle> {
    auto it = agents.find(tunnel_id);
    if (it == agents.end()) return nullptr;
    TunnelAgent& agent = it->second;
    // stop_requested also blocks a start whose spawn is still in flight, because that start checks
    // it before storing its handle.
    agent.stop_requested = true;
    agent.generation += 1;
    agent.status = TunnelStatus::Stopped;
    agent.started_at.reset();
    agent.connection_lost_at.reset();
    agent.proxies.clear();
    agent.launch_fault = false;
    // Taking the handle out lets the kill run outside the lock, and a second stop then finds
    // nothing to kill.
    return std::exchange(agent.process, nullptr);
  });
  if (process) {
    if (auto killed = process->kill(); !killed) return killed;
  }
  emit_status(s, tunnel_id, TunnelStatus::Stopped, std::nullopt, std::nullopt);
  return ok_status();
}

Status restart_agent(Supervision s, const std::string& tunnel_id) {
  const bool running = s.registry.agents.with([&](AgentMap& agents) {
    TunnelAgent& agent = agents[tunnel_id];
    // Zero attempts means the next start shows Starting rather than Errored, and a later back-off
    // begins again at one second.
    agent.reconnect_attempts = 0;
    if (agent.process) return true;
    // Without a live process, this bump cancels a relaunch waiting in back-off even when
    // start_agent returns before its own claim, for example on a missing configuration.
    agent.generation += 1;
    return false;
  });
  if (running) {
    // A live agent is stopped first, so start_agent finds no process and claims a fresh
    // generation.
    if (auto stopped = stop_agent(s, tunnel_id); !stopped) return stopped;
  }
  return start_agent(s, tunnel_id);
}

namespace {

// The agent logs in again by itself; until it has, the tunnel is down. Before its
// first login in this run the agent's connecting is the normal start, not a loss.
void mark_connection_lost(Supervision s, const std::string& tunnel_id, std::uint64_t generation) {
  const bool running = s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    return it != agents.end() && it->second.generation == generation && it->second.status == TunnelStatus::Running;
  });
  // The generation is passed again, so a stop that lands between this check and the update changes
  // nothing.
  if (running) set_tunnel_status(s, tunnel_id, TunnelStatus::Errored, std::nullopt, std::nullopt, generation);
}

}  // namespace

void handle_agent_chunk(Supervision s, const std::string& tunnel_id, std::uint64_t generation, std::string_view chunk,
                        AgentOutputSeen& seen) {
  const bool current = s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    return it != agents.end() && it->second.generation == generation;
  });
  // A chunk from a superseded generation is dropped before anything is stored or sent.
  if (!current) return;

  std::vector<LineReading> readings;
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& line : split_agent_chunk(chunk)) {
    readings.push_back(read_agent_line(line));
    // Run logs, the panel and the application log show text: no terminal colours in them.
    lines.emplace_back(readings.back().level, readings.back().text);
  }
  // A flood of output costs one write per read, not one per line.
  const std::vector<LogEntry> records = store_log_lines(s, tunnel_id, lines);

  // Per line, in order: seen flags, the record sent, the application log, status, then proxies.
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const LineReading& reading = readings[i];
    seen.any = true;
    // A refusal needs an error line seen earlier in this run, possibly in an earlier chunk, since
    // `seen` lives as long as the watcher. A login failure with no reason from the server stays
    // retryable.
    if (reading.login_failed && seen.server_reason) seen.login_refused = true;
    // The login-failure line itself never counts as the server's reason.
    if (reading.level == "ERR" && !reading.login_failed) seen.server_reason = true;
    const std::string& text = reading.text;
    // If the store returned fewer records than lines, the line is still sent, unstamped with time
    // 0.
    send_log_record(s, tunnel_id, i < records.size() ? records[i] : LogEntry{0, reading.level, text});
    if (reading.level == "WARN") log::frpc()->warn("[frpc:{}] {}", tunnel_id, text);
    if (reading.level == "ERR") log::frpc()->error("[frpc:{}] {}", tunnel_id, text);
    // A status reading takes precedence; a connection loss on the same line is then ignored.
    if (reading.status) set_tunnel_status(s, tunnel_id, *reading.status, std::nullopt, std::nullopt, generation);
    else if (reading.connection_lost) mark_connection_lost(s, tunnel_id, generation);
    if (!reading.proxy) continue;
    // The proxy map is copied under the lock and sent outside it; each event carries the whole
    // map, not just the changed proxy.
    auto proxies = s.registry.agents.with([&](AgentMap& agents) -> std::optional<std::map<std::string, bool>> {
      auto it = agents.find(tunnel_id);
      if (it == agents.end() || it->second.generation != generation) return std::nullopt;
      it->second.proxies[reading.proxy->name] = reading.proxy->started;
      return it->second.proxies;
    });
    if (proxies) send_console_event(s.events, kProxiesEvent, to_json(ProxiesEvent{tunnel_id, std::move(*proxies)}));
  }
}

void handle_agent_error(Supervision s, const std::string& tunnel_id, const std::string& text) {
  log::frpc()->error("[frpc:{}] 进程错误：{}", tunnel_id, text);
  // A stream error goes to both the application log and the run log; the tunnel's status is left
  // as it is.
  record_log_line(s, tunnel_id, "ERR", "frpc 进程错误：" + text);
}

namespace {

// After the back-off only the same, unstopped generation may relaunch.
bool may_relaunch(Supervision s, const std::string& tunnel_id, std::uint64_t generation) {
  return s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    return it != agents.end() && it->second.generation == generation && !it->second.stop_requested;
  });
}

asio::awaitable<void> handle_agent_exit(Supervision s, const std::string& tunnel_id, std::uint64_t generation,
                                        const AgentOutputSeen& seen_output, std::optional<int> code) {
  struct Seen {
    bool current = false;
    std::uint32_t attempts = 0;
  };
  const Seen seen = s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    if (it == agents.end()) return Seen{};
    if (it->second.generation != generation) return Seen{};
    // Clearing the process lets the next start_agent claim the tunnel; this happens only for the
    // current generation.
    it->second.process.reset();
    return Seen{true, it->second.reconnect_attempts};
  });
  // Stopped, restarted or logged out meanwhile: that newer action owns the tunnel.
  if (!seen.current) co_return;

  // Without any output the exit counts as a launch fault. The attempt count is not raised and no
  // relaunch is scheduled.
  if (!seen_output.any) {
    log::frpc()->warn("[frpc] 零输出退出 tunnel={} code={}（本机核心组件故障·不重连）", tunnel_id, exit_code_text(code));
    set_tunnel_status(s, tunnel_id, TunnelStatus::Errored,
                      code ? "frpc 异常退出（退出码 " + std::to_string(*code) + "），未产生任何输出"
                           : std::string("frpc 异常退出，未产生任何输出"),
                      "launch", generation);
    record_log_line(s, tunnel_id, "ERR",
                    "frpc 启动后立即异常退出且无任何输出，疑似被安全软件拦截或组件损坏，已停止重连");
    co_return;
  }

  if (seen_output.login_refused) {
    // Its last line, the refusal, stays the last word in the run log.
    log::frpc()->warn("[frpc] 登录被拒绝后退出 tunnel={} code={}（不重连）", tunnel_id, exit_code_text(code));
    // No back-off and no extra record here.
    set_tunnel_status(s, tunnel_id, TunnelStatus::Errored, std::nullopt, std::nullopt, generation);
    co_return;
  }

  log::frpc()->warn("[frpc] 非预期退出 tunnel={} code={}（将退避重连）", tunnel_id, exit_code_text(code));
  set_tunnel_status(s, tunnel_id, TunnelStatus::Errored,
                    code ? std::optional<std::string>("退出码 " + std::to_string(*code)) : std::nullopt, std::nullopt,
                    generation);
  // The delay uses the count before the increment: the first unexpected exit waits 1 s and is
  // logged as attempt 1, and the sixth waits 30 s.
  const std::uint32_t delay = backoff_seconds(seen.attempts);
  const std::uint32_t attempt =
      seen.attempts == std::numeric_limits<std::uint32_t>::max() ? seen.attempts : seen.attempts + 1;
  s.registry.agents.with([&](AgentMap& agents) {
    if (auto it = agents.find(tunnel_id); it != agents.end()) it->second.reconnect_attempts = attempt;
  });
  record_log_line(s, tunnel_id, "WARN",
                  "frpc 退出，" + std::to_string(delay) + "s 后重连（第 " + std::to_string(attempt) + " 次）…");

  // Named first: GCC 12 destroys a temporary of a co_await expression twice.
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor);
  // The registry clock turns the chosen seconds into the actual wait.
  timer.expires_after(s.registry.clock.backoff_wait(delay));
  // as_tuple makes a cancelled wait return its error instead of throwing, so the relaunch check
  // below runs either way.
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));

  // Any stop, restart or start during the wait bumped the generation, so this old watcher ends
  // here.
  if (!may_relaunch(s, tunnel_id, generation)) co_return;
  // With attempts now non-zero, the claim inside start_agent shows the tunnel as Errored until the
  // agent logs in again.
  if (auto started = start_agent(s, tunnel_id); !started) {
    log::frpc()->error("[frpc] 重连失败 tunnel={}: {}", tunnel_id, started.error());
    record_log_line(s, tunnel_id, "ERR", "frpc 重连失败：" + started.error());
    set_tunnel_status(s, tunnel_id, TunnelStatus::Errored, "重连失败：" + started.error());
  }
}

asio::awaitable<void> supervise_agent(Supervision s, std::string tunnel_id, AgentRunPtr run, std::uint64_t generation) {
  AgentOutputSeen seen;
  // Named and passed by reference, never copied into temporaries of the
  // co_await: GCC 12 destroys those twice.
  const ChunkFn on_chunk = [&](std::string_view chunk) { handle_agent_chunk(s, tunnel_id, generation, chunk, seen); };
  const StreamErrorFn on_error = [&](const std::string& text) { handle_agent_error(s, tunnel_id, text); };
  // The exit is awaited alongside the reads: a child the agent left behind may
  // keep the pipes open long after the agent itself is gone.
  auto exit = co_await watch_agent(*run, on_chunk, on_error, kDrainLimit);
  // Without an exit result the watcher decides nothing about the tunnel.
  if (!exit) co_return;
  // Dropping the run here reaps the process before a back-off wait of up to 30 s, rather than
  // holding it until the coroutine ends.
  run.reset();
  co_await handle_agent_exit(s, tunnel_id, generation, seen, exit->code);
}

}  // namespace

}  // namespace nv::frpc
