#include "frpc/lifecycle.h"

#include <filesystem>
#include <optional>

#include "base/config.h"
#include "base/log.h"
#include "base/remove_tree.h"
#include "frpc/agent_process.h"
#include "frpc/supervisor.h"

namespace nv::frpc {
namespace {

// The configurations hold the agent's service credentials: one entry that cannot
// go must not keep the others. What stays is logged and the sign-out goes on.
void remove_folder(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return;
  for (const auto& failure : remove_tree(*folder))
    log::frpc()->warn("[frpc] 登出清理：无法删除 {}：{}", failure.path.string(), failure.reason);
}

}  // namespace

// Both clean-ups kill under the registry lock, so no start can slip in between.

void kill_all_agents(FrpcRegistry& registry) {
  registry.agents.with([](AgentMap& agents) {
    for (auto& [_, agent] : agents) {
      agent.stop_requested = true;
      agent.generation += 1;
      if (auto process = std::exchange(agent.process, nullptr)) (void)process->kill();
    }
  });
}

void stop_all_agents_for_logout(Supervision s) {
  s.registry.agents.with([&](AgentMap& agents) {
    for (auto& [tunnel_id, agent] : agents) {
      agent.stop_requested = true;
      agent.generation += 1;
      if (auto process = std::exchange(agent.process, nullptr)) (void)process->kill();
      emit_status(s, tunnel_id, TunnelStatus::Stopped, std::nullopt, std::nullopt);
    }
    agents.clear();
  });
}

void clean_up_after_sign_out(Supervision s) {
  stop_all_agents_for_logout(s);
  std::optional<std::filesystem::path> tunnel_configs;
  if (s.folders.config) tunnel_configs = *s.folders.config / "frpc";
  remove_folder(tunnel_configs);
  remove_folder(s.folders.tunnel_logs());
  log::frpc()->info("[frpc] 登出清理：已停止全部隧道并删除配置 + 日志目录");
}

}  // namespace nv::frpc
