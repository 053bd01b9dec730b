#pragma once
#include <string_view>

#include "platform/process_table.h"

namespace nv::frpc {

// A leftover agent of an earlier run, and nothing else: its command line holds
// the tunnel configuration folder (`needle`, every agent gets "-c <folder>/<stem>.toml")
// and the process is the agent program itself, not ourselves. The agent counts by
// the base name of its executable, of argv[0], or of the argument right before
// "-c" — the last one covers an agent that is a script run by an interpreter
// (exe "node", argv ["node", "/path/frpc", "-c", cfg]). So an editor or viewer
// opened on a configuration file, which may hold unsaved work, is left alone.
bool is_leftover_agent(const platform::ProcessInfo& process, std::string_view needle, std::string_view agent_name,
                       int self_pid);

}  // namespace nv::frpc
