#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "app/config.h"

namespace nv {
struct Core;
}

namespace nv::sso {

struct ExchangeOutcome {
  enum class Kind { Success, RateLimited, Banned, Failed };
  Kind kind = Kind::Failed;
  std::string secret_key;  // Success only; never logged
  std::string failure;     // Failed only: the display text
};

// The service's envelope for the exchange, judged by `code` alone (not the HTTP status).
ExchangeOutcome judge_exchange_answer(std::string_view body);

// Blocking: egress check, POST, judge.
ExchangeOutcome request_secret_key(const AppConfig& config, std::string_view api_base, const std::string& code,
                                   const std::string& verifier);

// The whole exchange on the runtime: request, store the key, then the console
// window and "session-restored", or "sso-error". Never throws.
boost::asio::awaitable<void> exchange_secret_key(Core& core, std::string code, std::string verifier,
                                                 std::string api_base);
void start_exchange(Core& core, std::string code, std::string verifier, std::string api_base);

}  // namespace nv::sso
