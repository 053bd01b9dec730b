#include "frpc/lifecycle.h"

#include "app/core.h"
#include "frpc/agent_process.h"
#include "frpc/supervisor.h"

namespace nv::frpc {

// Both clean-ups kill under the registry lock, so no start can slip in between.

void kill_all_agents(Core& core) {
  core.frpc.agents.with([](AgentMap& agents) {
    for (auto& [_, agent] : agents) {
      agent.stop_requested = true;
      agent.generation += 1;
      if (auto process = std::exchange(agent.process, nullptr)) (void)process->kill();
    }
  });
}

void stop_all_agents_for_logout(Core& core) {
  core.frpc.agents.with([&](AgentMap& agents) {
    for (auto& [tunnel_id, agent] : agents) {
      agent.stop_requested = true;
      agent.generation += 1;
      if (auto process = std::exchange(agent.process, nullptr)) (void)process->kill();
      emit_status(core, tunnel_id, TunnelStatus::Stopped, std::nullopt, std::nullopt);
    }
    agents.clear();
  });
}

}  // namespace nv::frpc
