#include "frpc/reconnect.h"

#include <algorithm>
#include <utility>

#include "base/config.h"
#include "base/log.h"
#include "frpc/agent_process.h"
#include "frpc/files.h"
#include "frpc/run_log.h"
#include "frpc/supervisor.h"

namespace nv::frpc {
namespace {

const char* reason_line(platform::NetworkChange change) {
  return change == platform::NetworkChange::Resumed ? "系统已从睡眠中唤醒，立即重新连接" : "网络已恢复，立即重新连接";
}

// The moment and the node's timeout every decision of one report is made with.
struct Judgement {
  std::uint64_t now_ms = 0;
  std::chrono::milliseconds node_session_timeout{};
  bool wants(const TunnelAgent& agent) const { return wants_reconnect(agent, now_ms, node_session_timeout); }
};

// How long a live agent's connection has been gone; 0 while it has not been lost.
std::chrono::milliseconds lost_for(const TunnelAgent& agent, std::uint64_t now_ms) {
  const auto lost_at = agent.connection_lost_at.value_or(now_ms);
  return std::chrono::milliseconds(now_ms > lost_at ? now_ms - lost_at : 0);
}

struct Choice {
  std::vector<std::string> relaunch;
  // Live agents whose connection went too recently, with how long ago (ms): they log
  // in again by themselves, into the session the node still holds.
  std::vector<std::pair<std::string, std::uint64_t>> left_to_agent;
};

Choice choose_tunnels(FrpcRegistry& registry, const Judgement& judgement) {
  auto syncing = registry.syncs.with([](const auto& syncs) {
    std::vector<std::string> ids;
    for (const auto& [tunnel_id, flight] : syncs) ids.push_back(tunnel_id);
    return ids;
  });
  return registry.agents.with([&](const AgentMap& agents) {
    Choice choice;
    for (const auto& [tunnel_id, agent] : agents) {
      if (std::find(syncing.begin(), syncing.end(), tunnel_id) != syncing.end()) continue;
      if (judgement.wants(agent)) choice.relaunch.push_back(tunnel_id);
      // Wanted but for the node's timeout: a live agent whose connection went too recently.
      else if (wants_reconnect(agent, judgement.now_ms, std::chrono::milliseconds(0)))
        choice.left_to_agent.emplace_back(tunnel_id, lost_for(agent, judgement.now_ms).count());
    }
    return choice;
  });
}

// Like a restart, but the tunnel never reads "stopped" on the way: it stays errored until the new agent logs in.
bool relaunch_now(Supervision s, const std::string& tunnel_id, platform::NetworkChange change,
                  const Judgement& judgement) {
  struct Taken {
    bool wanted = false;
    std::shared_ptr<AgentHandle> process;
  };
  // Checked again: a stop or a login may have come since the list was made.
  Taken taken = s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    if (it == agents.end() || !judgement.wants(it->second)) return Taken{};
    TunnelAgent& agent = it->second;
    agent.reconnect_attempts = 0;
    // The old agent's watcher and a back-off still waiting give up on the bump.
    agent.generation += 1;
    return Taken{true, std::exchange(agent.process, nullptr)};
  });
  if (!taken.wanted) return false;
  record_log_line(s, tunnel_id, "INFO", reason_line(change));
  if (taken.process) {
    if (auto killed = taken.process->kill(); !killed) {
      log::frpc()->error("[frpc] 网络恢复后结束旧进程失败 tunnel={}: {}", tunnel_id, killed.error());
      record_log_line(s, tunnel_id, "ERR", "frpc 重连失败：" + killed.error());
      return true;
    }
  }
  if (auto started = start_agent(s, tunnel_id); !started) {
    log::frpc()->error("[frpc] 网络恢复后重连失败 tunnel={}: {}", tunnel_id, started.error());
    record_log_line(s, tunnel_id, "ERR", "frpc 重连失败：" + started.error());
  }
  return true;
}

}  // namespace

bool wants_reconnect(const TunnelAgent& agent, std::uint64_t now_ms, std::chrono::milliseconds node_session_timeout) {
  if (agent.status != TunnelStatus::Errored || agent.stop_requested || agent.launch_fault) return false;
  if (!agent.process || !agent.connection_lost_at) return true;
  return lost_for(agent, now_ms) >= node_session_timeout;
}

std::vector<std::string> reconnect_after_change(Supervision s, platform::NetworkChange change) {
  const Judgement judgement{s.registry.clock.boot_ms(), s.config.node_session_timeout};
  const Choice choice = choose_tunnels(s.registry, judgement);
  std::vector<std::string> relaunched;
  for (const auto& tunnel_id : choice.relaunch)
    if (relaunch_now(s, tunnel_id, change, judgement)) relaunched.push_back(tunnel_id);
  for (const auto& [tunnel_id, lost_for_ms] : choice.left_to_agent)
    log::frpc()->info("[frpc] 连接断开 {} ms，未到节点会话超时 {} s，由 frpc 自行重连 tunnel={}", lost_for_ms,
                      std::chrono::duration_cast<std::chrono::seconds>(judgement.node_session_timeout).count(), tunnel_id);
  log::frpc()->info("[frpc] {}：重连 {} 条隧道", platform::change_text(change), relaunched.size());
  send_console_event(s.events, kReconnectEvent,
                     Json{{"reason", platform::change_text(change)}, {"tunnelIds", relaunched}});
  return relaunched;
}

}  // namespace nv::frpc
