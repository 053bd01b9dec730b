#pragma once
#include <string>
#include <string_view>

#include "base/json_reader.h"

namespace nv::sso {

// The exchange's answer is an envelope {code, msg, data} around one key.
inline constexpr JsonSource kExchangeAnswerJson{"响应", 64u << 10, 16};

struct ExchangeOutcome {
  enum class Kind { Success, RateLimited, Banned, Failed };
  Kind kind = Kind::Failed;
  std::string secret_key;  // Success only; never logged
  std::string failure;     // Failed only: the display text

  static ExchangeOutcome failed(std::string text);
};

// The service's envelope for the exchange, judged by `code` alone (not the HTTP status).
ExchangeOutcome judge_exchange_answer(std::string_view body);

}  // namespace nv::sso
