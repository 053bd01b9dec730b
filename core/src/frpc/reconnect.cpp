#include "frpc/reconnect.h"

#include <algorithm>
#include <utility>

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

std::vector<std::string> tunnels_wanting_reconnect(FrpcRegistry& registry) {
  auto syncing = registry.syncs.with([](const auto& syncs) {
    std::vector<std::string> ids;
    for (const auto& [tunnel_id, flight] : syncs) ids.push_back(tunnel_id);
    return ids;
  });
  return registry.agents.with([&](const AgentMap& agents) {
    std::vector<std::string> ids;
    for (const auto& [tunnel_id, agent] : agents)
      if (wants_reconnect(agent) && std::find(syncing.begin(), syncing.end(), tunnel_id) == syncing.end())
        ids.push_back(tunnel_id);
    return ids;
  });
}

// Like a restart, but the tunnel never reads "stopped" on the way: it stays errored until the new agent logs in.
bool relaunch_now(Supervision s, const std::string& tunnel_id, platform::NetworkChange change) {
  struct Taken {
    bool wanted = false;
    std::shared_ptr<AgentHandle> process;
  };
  // Checked again: a stop or a login may have come since the list was made.
  Taken taken = s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    if (it == agents.end() || !wants_reconnect(it->second)) return Taken{};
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

bool wants_reconnect(const TunnelAgent& agent) {
  return agent.status == TunnelStatus::Errored && !agent.stop_requested && !agent.launch_fault;
}

std::vector<std::string> reconnect_after_change(Supervision s, platform::NetworkChange change) {
  std::vector<std::string> relaunched;
  for (const auto& tunnel_id : tunnels_wanting_reconnect(s.registry))
    if (relaunch_now(s, tunnel_id, change)) relaunched.push_back(tunnel_id);
  log::frpc()->info("[frpc] {}：重连 {} 条隧道", platform::change_text(change), relaunched.size());
  send_console_event(s.events, kReconnectEvent,
                     Json{{"reason", platform::change_text(change)}, {"tunnelIds", relaunched}});
  return relaunched;
}

}  // namespace nv::frpc
