/*
 * Exchanges a sign-in authorization code and verifier for a secret key. request_secret_key makes
 * the blocking HTTP POST and hands the body to judge_exchange_answer. exchange_secret_key runs
 * that on the runtime's blocking executor through run_blocking and saves a successful key; report
 * then switches to the console or emits an sso-error event. start_exchange spawns that coroutine
 * on runtime.io and returns at once.
 */
#include "sso/exchange.h"

#include <boost/asio/co_spawn.hpp>

#include "base/blocking.h"
#include "base/events.h"
#include "base/log.h"
#include "base/runtime.h"
#include "auth/egress.h"
#include "auth/http_client.h"
#include "auth/session_store.h"
#include "sso/sign_in.h"

namespace nv::sso {
namespace {

// Passed to build_http_client as the request timeout, in milliseconds: 15 seconds.
constexpr long kExchangeTimeoutMs = 15000;

// Each outcome kind has exactly one effect: Success enters the console, and every other kind emits
// its sso-error code. Only the Failed log line carries text from the outcome, so the secret key
// never reaches the log.
void report(const SignInContext& sign_in, const ExchangeOutcome& outcome) {
  switch (outcome.kind) {
    case ExchangeOutcome::Kind::Success:
      log::sso()->info("[sso] 换 SecretKey 成功，切到控制台");
      sign_in.enter_console();
      return;
    case ExchangeOutcome::Kind::RateLimited:
      log::sso()->warn("[sso] 换 SecretKey 被限频（20009）");
      emit_sso_error(sign_in.events, "rate_limited");
      return;
    case ExchangeOutcome::Kind::Banned:
      log::sso()->warn("[sso] 换 SecretKey 遇账号封禁/注销（20012）");
      emit_sso_error(sign_in.events, "banned");
      return;
    case ExchangeOutcome::Kind::Failed:
      log::sso()->warn("[sso] 换 SecretKey 失败：{}", outcome.failure);
      emit_sso_error(sign_in.events, "failed");
      return;
  }
}

}  // namespace

ExchangeOutcome request_secret_key(const AppConfig& config, std::string_view api_base, const std::string& code,
                                   const std::string& verifier) {
  // Trailing slashes on api_base are trimmed so a base ending in '/' gives no double slash before
  // the path. The egress check runs before any client is built, so a disallowed host is never
  // contacted.
  const std::string url = trim_trailing_slashes(api_base) + "/public/oidc/exchange";
  if (auto allowed = auth::check_egress(url, config.service_domain); !allowed)
    return ExchangeOutcome::failed(allowed.error());
  auto client = auth::build_http_client(config, kExchangeTimeoutMs);
  if (!client) return ExchangeOutcome::failed(client.error());

  auth::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = Json{{"code", code}, {"code_verifier", verifier}}.dump();
  auth::HttpResult result = client->send(request);
  // A transport failure is worded by stage: a failure while reading the response gets one prefix,
  // and any other stage gets the other.
  if (auto* error = std::get_if<auth::HttpError>(&result))
    return ExchangeOutcome::failed((error->stage == auth::HttpStage::Read ? "读取响应失败：" : "兑换请求失败：") +
                                   error->text);
  return judge_exchange_answer(std::get<auth::HttpResponse>(result).body);
}

boost::asio::awaitable<void> exchange_secret_key(SignInContext sign_in, std::string code, std::string verifier,
                                                 std::string api_base) {
  // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
  auto exchange = [&]() noexcept {
    try {
      ExchangeOutcome answer = request_secret_key(sign_in.config, api_base, code, verifier);
      if (answer.kind != ExchangeOutcome::Kind::Success) return answer;
      // Stored before anything shows the console, so a failed save leaves no half sign-in.
      if (auto saved = auth::save_secret_key(sign_in.session, sign_in.credentials, answer.secret_key); !saved)
        return ExchangeOutcome::failed(saved.error());
      return answer;
    } catch (const std::exception& e) {
      return ExchangeOutcome::failed(e.what());
    }
  };
  // The lambda catches every exception, so an error from run_blocking itself is the only other
  // failure path. Both paths reach report as an ExchangeOutcome.
  auto outcome = co_await run_blocking(sign_in.runtime.blocking, std::move(exchange));
  report(sign_in, outcome ? *outcome : ExchangeOutcome::failed(outcome.error()));
}

void start_exchange(SignInContext sign_in, std::string code, std::string verifier, std::string api_base) {
  // References to the runtime and event sink are taken before sign_in is moved into the coroutine.
  // The completion handler acts only when an exception escapes the coroutine; it logs a generic
  // text and emits "failed".
  Runtime& runtime = sign_in.runtime;
  EventSink& events = sign_in.events;
  boost::asio::co_spawn(runtime.io,
                        exchange_secret_key(std::move(sign_in), std::move(code), std::move(verifier),
                                            std::move(api_base)),
                        [&events](std::exception_ptr error) {
                          if (!error) return;
                          log::sso()->warn("[sso] 换 SecretKey 失败：{}", "内部错误");
                          emit_sso_error(events, "failed");
                        });
}

}  // namespace nv::sso
