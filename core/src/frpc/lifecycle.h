#pragma once

namespace nv {
struct Core;
}

namespace nv::frpc {

// Start-up, before any window: kill agents a crashed run left behind.
void clean_up_orphan_agents(Core& core);

// Final exit: kill every agent, send no events, delete nothing.
void kill_all_agents(Core& core);

// Sign-out: stop every agent with a "stopped" event and empty the registry.
void stop_all_agents_for_logout(Core& core);

}  // namespace nv::frpc
