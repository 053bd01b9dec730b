/*
 * Reads the exchange service's JSON envelope into an ExchangeOutcome. The integer code decides
 * first, and the msg text becomes the failure wording otherwise.
 */
#include "sso/exchange_answer.h"

namespace nv::sso {

// kind keeps its default of Failed, so only the failure text is set.
ExchangeOutcome ExchangeOutcome::failed(std::string text) {
  ExchangeOutcome outcome;
  outcome.failure = std::move(text);
  return outcome;
}

ExchangeOutcome judge_exchange_answer(std::string_view body) {
  // The refusal names the fault, never the text, which may hold part of a key.
  const auto read = read_json(body, kExchangeAnswerJson);
  if (!read) return ExchangeOutcome::failed("解析响应失败：" + read.error());
  const Json& answer = *read;
  const Json* code = answer.is_object() && answer.contains("code") ? &answer["code"] : nullptr;
  // An absent or non-integer code falls through to the msg lookup, as does any unlisted code. A
  // 10000 answer without a non-empty string data fails at once, without consulting msg.
  if (code && code->is_number_integer()) {
    switch (code->get<long long>()) {
      case 10000: {
        const auto data = answer.find("data");
        if (data == answer.end() || !data->is_string() || data->get<std::string>().empty())
          return ExchangeOutcome::failed("兑换失败：响应缺少密钥");
        ExchangeOutcome outcome;
        outcome.kind = ExchangeOutcome::Kind::Success;
        outcome.secret_key = data->get<std::string>();
        return outcome;
      }
      case 20009: return {ExchangeOutcome::Kind::RateLimited, {}, {}};
      case 20012: return {ExchangeOutcome::Kind::Banned, {}, {}};
      default: break;
    }
  }
  // An empty msg says nothing; the fallback does.
  if (answer.is_object())
    if (auto msg = answer.find("msg");
        msg != answer.end() && msg->is_string() && !msg->get_ref<const std::string&>().empty())
      return ExchangeOutcome::failed(msg->get<std::string>());
  return ExchangeOutcome::failed("兑换失败");
}

}  // namespace nv::sso
