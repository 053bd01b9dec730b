#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "app/json.h"
#include "app/result.h"

namespace nv {
struct Core;
}

namespace nv::frpc {

inline constexpr const char* kSessionExpired = "__SESSION_EXPIRED__";
inline constexpr long kConfigTimeoutMs = 15000;

// The base URL without its trailing slashes, then "/user/tunnel/config".
std::string tunnel_config_url(std::string_view base_url);

// Trims Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text);

// What a 200 answer's body means: the configuration text to write, or the error.
// A body that looks like JSON and parses is a refusal envelope, never a configuration.
Result<std::string> read_config_answer(const std::string& tunnel_id, std::string_view body);

// Fetches the tunnel's configuration, writes it and (re)starts the agent. The
// session is checked again after the fetch and after the start, and a sign-out
// found there cancels or undoes the start. A sync of a tunnel that already has
// one running is the same request: it waits for that one and shares its result,
// so a double press downloads once and starts one agent.
boost::asio::awaitable<Status> sync_tunnel(Core& core, std::string tunnel_id, std::string base_url);

}  // namespace nv::frpc
