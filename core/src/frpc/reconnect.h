#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "frpc/registry.h"
#include "frpc/supervision.h"
#include "platform/network_watch.h"

namespace nv::frpc {

// To the console: {"reason": "resume" | "network", "tunnelIds": [...]}, the tunnels
// relaunched; sent for every reported change, also when nothing was relaunched.
inline constexpr const char* kReconnectEvent = "frpc://reconnect";

// Whether a tunnel is relaunched now that the network may work again (`now_ms` on the
// boot clock): one the user wants running that is down. Without a live agent (ended
// and waiting on its back-off, or refused) at once. A live agent that lost its
// connection logs in again by itself with its run id, into the session the node kept
// for it, while a new agent's proxies are refused as long as the node holds that
// session: such an agent is replaced only once its connection has been gone for the
// node's whole session timeout. Never one the user stopped, one that runs or is
// starting, or one whose agent cannot start at all (a launch fault: a network change
// does not mend that).
bool wants_reconnect(const TunnelAgent& agent, std::uint64_t now_ms, std::chrono::milliseconds node_session_timeout);

// The network may work again: every tunnel that wants it is relaunched now with
// its back-off counter reset, with a line in its run log saying why. Tunnels whose
// sync is running are left to it. Answers the tunnels relaunched, which the event names.
std::vector<std::string> reconnect_after_change(Supervision s, platform::NetworkChange change);

}  // namespace nv::frpc
