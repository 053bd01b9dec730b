#pragma once
#include "frpc/supervision.h"

namespace nv::platform {
class ProcessTable;
}

namespace nv::frpc {

// Start-up, before any window: kill agents a crashed run left behind. Without a
// process table nothing is cleaned.
void clean_up_orphan_agents(const Folders& folders, const AppConfig& config, platform::ProcessTable* processes);

// Final exit: kill every agent, send no events, delete nothing.
void kill_all_agents(FrpcRegistry& registry);

// Sign-out: stop every agent with a "stopped" event and empty the registry.
void stop_all_agents_for_logout(Supervision s);

// After sign-out: every agent stopped, the tunnel configurations and run logs
// deleted. Never fails; the autostart list stays.
void clean_up_after_sign_out(Supervision s);

}  // namespace nv::frpc
