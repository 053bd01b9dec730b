#pragma once
#include <string>
#include <vector>

#include "frpc/registry.h"
#include "frpc/supervision.h"
#include "platform/network_watch.h"

namespace nv::frpc {

// To the console: {"reason": "resume" | "network", "tunnelIds": [...]}, sent for
// every reported change, also when nothing was restarted.
inline constexpr const char* kReconnectEvent = "frpc://reconnect";

// A tunnel the user wants running that is down: errored while waiting on its
// back-off, after a refused login, or with its agent retrying a lost connection.
// Never one the user stopped, one that runs or is starting, or one whose agent
// cannot start at all (a launch fault: a network change does not mend that).
bool wants_reconnect(const TunnelAgent& agent);

// The network may work again: every tunnel that wants it is relaunched now with
// its back-off counter reset, with a line in its run log saying why. Tunnels whose
// sync is running are left to it. Answers the tunnels relaunched.
std::vector<std::string> reconnect_after_change(Supervision s, platform::NetworkChange change);

}  // namespace nv::frpc
