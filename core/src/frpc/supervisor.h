#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "frpc/registry.h"
#include "frpc/supervision.h"

namespace nv::frpc {

// Launches the tunnel's agent on its written configuration. Never holds the
// registry lock across the spawn; a launch superseded meanwhile kills its process.
Status start_agent(Supervision s, const std::string& tunnel_id);
// Stops a running agent first; a waiting reconnect is cancelled by the bump.
Status restart_agent(Supervision s, const std::string& tunnel_id);
// Sends "stopped" also when there is no record; a failed kill sends nothing.
Status stop_agent(Supervision s, const std::string& tunnel_id);

// Without a record nothing changes and nothing is sent; with `generation` set, the same
// holds once the record has moved past it (a watcher racing a stop).
void set_tunnel_status(Supervision s, const std::string& tunnel_id, TunnelStatus status,
                       std::optional<std::string> detail = std::nullopt, std::optional<std::string> cause = std::nullopt,
                       std::optional<std::uint64_t> generation = std::nullopt);
void emit_status(Supervision s, const std::string& tunnel_id, TunnelStatus status, const std::optional<std::string>& detail,
                 const std::optional<std::string>& cause);

// What one watcher has seen of its agent's output.
struct AgentOutputSeen {
  bool any = false;            // an exit without output is a launch fault
  bool server_reason = false;  // an "[E]" line: the server answered with a reason
  // The login failed after the server's reason: an agent told to give up
  // (loginFailExit) exits on purpose, and a relaunch would only be refused again.
  bool login_refused = false;
};

// Output of the agent launched for `generation`; a superseded generation's chunk is dropped whole.
void handle_agent_chunk(Supervision s, const std::string& tunnel_id, std::uint64_t generation, std::string_view chunk,
                        AgentOutputSeen& seen);
void handle_agent_error(Supervision s, const std::string& tunnel_id, const std::string& text);

// Seconds before relaunch number n + 1: 1, 2, 4, 8, 16, then 30 for ever.
std::uint32_t backoff_seconds(std::uint32_t attempts_so_far);

}  // namespace nv::frpc
