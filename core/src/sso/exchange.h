#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "base/config.h"
#include "sso/exchange_answer.h"

namespace nv {
struct Core;
}

namespace nv::sso {

// Blocking: egress check, POST, judge.
ExchangeOutcome request_secret_key(const AppConfig& config, std::string_view api_base, const std::string& code,
                                   const std::string& verifier);

// The whole exchange on the runtime: request, store the key, then the console
// window and "session-restored", or "sso-error". Never throws.
boost::asio::awaitable<void> exchange_secret_key(Core& core, std::string code, std::string verifier,
                                                 std::string api_base);
void start_exchange(Core& core, std::string code, std::string verifier, std::string api_base);

}  // namespace nv::sso
