#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "frpc/config_answer.h"

namespace nv {
struct Core;
}

namespace nv::frpc {

inline constexpr long kConfigTimeoutMs = 15000;

// The base URL without its trailing slashes, then "/user/tunnel/config".
std::string tunnel_config_url(std::string_view base_url);

// Fetches the tunnel's configuration, writes it and (re)starts the agent. The
// session is checked again after the fetch and after the start, and a sign-out
// found there cancels or undoes the start. A sync of a tunnel that already has
// one running is the same request: it waits for that one and shares its result,
// so a double press downloads once and starts one agent.
boost::asio::awaitable<Status> sync_tunnel(Core& core, std::string tunnel_id, std::string base_url);

}  // namespace nv::frpc
