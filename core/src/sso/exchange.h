#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "base/config.h"
#include "sso/exchange_answer.h"
#include "sso/sign_in.h"

namespace nv::sso {

// Blocking: egress check, POST, judge.
ExchangeOutcome request_secret_key(const AppConfig& config, std::string_view api_base, const std::string& code,
                                   const std::string& verifier);

// The whole exchange on the runtime: request, store the key, then the console
// window and "session-restored" (sign_in.enter_console), or "sso-error". Never throws.
boost::asio::awaitable<void> exchange_secret_key(SignInContext sign_in, std::string code, std::string verifier,
                                                 std::string api_base);
void start_exchange(SignInContext sign_in, std::string code, std::string verifier, std::string api_base);

}  // namespace nv::sso
