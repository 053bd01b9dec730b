#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "auth/session.h"
#include "frpc/config_answer.h"
#include "frpc/supervision.h"

namespace nv::frpc {

inline constexpr long kConfigTimeoutMs = 15000;

// The base URL without its trailing slashes, then "/user/tunnel/config".
std::string tunnel_config_url(std::string_view base_url);

// Fetches the tunnel's configuration, writes it and (re)starts the agent. The
// session is checked again after the fetch and after the start, and a sign-out
// found there cancels or undoes the start. A sync of a tunnel that already has
// one running is the same request: it waits for that one and shares its result,
// so a double press downloads once and starts one agent. The session is the
// signed-in key, read again at each check; it outlives every sync.
boost::asio::awaitable<Status> sync_tunnel(Supervision s, const auth::Session& session, std::string tunnel_id,
                                           std::string base_url);

}  // namespace nv::frpc
