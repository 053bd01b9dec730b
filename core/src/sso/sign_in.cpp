/*
 * Runs a browser sign-in with PKCE over a loopback callback. sso_begin opens the listener, makes a
 * random state and verifier, and builds a login URL that carries only the challenge. It then
 * records that URL as the pending login with a fresh cancel flag, starts the listener thread and
 * opens the browser. On that thread, run_callback_listener reports a timeout or refusal, or hands
 * the code to the exchange. The shared cancel flag is how sso_cancel, a newer sso_begin or a
 * failed browser open stops a listener.
 */
#include "sso/sign_in.h"

#include <curl/curl.h>

#include "base/events.h"
#include "base/log.h"
#include "sso/exchange.h"
#include "sso/pkce.h"

namespace nv::sso {
namespace {

// Forgets the pending sign-in only if it is still ours: a newer sso_begin may
// have replaced it meanwhile.
void clear_pending(SsoState& state, const CancelFlag& ours) {
  state.pending.with([&](std::optional<PendingLogin>& pending) {
    // Compares flag pointers, not values: each sso_begin makes its own flag, so pointer identity
    // tells sign-ins apart.
    if (pending && pending->cancel == ours) pending.reset();
  });
}

// Only the system browser's own schemes; anything else would hand the page's
// argument to an arbitrary URL handler.
Status check_login_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return fail("拼接登录地址失败：内存不足");
  // Accepting any scheme lets parsing succeed, so the check below can report the scheme itself; a
  // malformed URL still fails here.
  if (auto rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
    return fail("拼接登录地址失败：" + std::string(curl_url_strerror(rc)));
  char* scheme = nullptr;
  curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0);
  const std::string name = scheme ? scheme : "";
  curl_free(scheme);
  if (name != "https" && name != "http") return fail("拼接登录地址失败：仅支持 http 或 https 地址");
  return ok_status();
}

}  // namespace

// Removes every trailing slash, so a base ending in "//" loses both and appending "/login" yields
// a single slash.
std::string trim_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

std::string form_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    // Bytes are unsigned, so each byte of a multi-byte UTF-8 character is escaped on its own; for
    // example "a b/c" becomes "a+b%2Fc".
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '*' ||
                      c == '-' || c == '.' || c == '_';
    if (keep) out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else out += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  return out;
}

Result<std::string> build_login_url(std::string_view dashboard_base, std::uint16_t port, std::string_view state,
                                    std::string_view challenge) {
  const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/callback";
  std::string url = std::string(dashboard_base) + "/login?app_callback=" + form_encode(redirect) +
                    "&state=" + form_encode(state) + "&code_challenge=" + form_encode(challenge) +
                    "&code_challenge_method=S256";
  // Checks the assembled URL, so the scheme tested is the dashboard base's.
  if (auto valid = check_login_url(url); !valid) return fail(valid.error());
  return url;
}

void emit_sso_error(EventSink& events, std::string_view code) {
  events.emit_all("sso-error", Json{{"code", std::string(code)}});
}

void run_callback_listener(SignInContext sign_in, ListenerContext context) {
  const ListenOutcome outcome = context.listener->serve(context.state, *context.cancel, context.deadline);
  // Releases the listener as soon as serving ends, before any event or the code exchange.
  context.listener.reset();
  switch (outcome.kind) {
    case ListenOutcome::Kind::Cancelled:
      // No event: whoever set the flag has stopped this sign-in.
      return;
    case ListenOutcome::Kind::TimedOut:
      clear_pending(sign_in.state, context.cancel);
      emit_sso_error(sign_in.events, "timeout");
      return;
    case ListenOutcome::Kind::Refused:
      clear_pending(sign_in.state, context.cancel);
      emit_sso_error(sign_in.events, outcome.error_code);
      return;
    case ListenOutcome::Kind::Code:
      // Cleared before the exchange, so sso_reopen no longer offers a login whose code has already
      // arrived.
      clear_pending(sign_in.state, context.cancel);
      start_exchange(std::move(sign_in), outcome.code, std::move(context.verifier), std::move(context.api_base));
      return;
  }
}

Status sso_begin(SignInContext sign_in, std::string_view dashboard_url, std::string_view api_url) {
  auto listener = CallbackListener::open();
  if (!listener) return fail(listener.error());
  const std::uint16_t port = (*listener)->port();

  auto state = random_token();
  if (!state) return fail(state.error());
  auto verifier = random_token();
  if (!verifier) return fail(verifier.error());
  // Only the challenge goes into the URL; the verifier stays in the listener context for the
  // exchange.
  const std::string challenge = code_challenge(*verifier);

  const std::string dashboard_base = trim_trailing_slashes(dashboard_url);
  auto login_url = build_login_url(dashboard_base, port, *state, challenge);
  if (!login_url) return fail(login_url.error());

  auto cancel = std::make_shared<std::atomic<bool>>(false);
  sign_in.state.pending.with([&](std::optional<PendingLogin>& pending) {
    // An earlier sign-in that is still waiting is told to stop; its listener sees its own flag and
    // ends as Cancelled.
    if (pending) pending->cancel->store(true);
    pending = PendingLogin{*login_url, cancel};
  });

  ListenerContext context{std::move(*listener), std::move(*state), std::move(*verifier),
                          trim_trailing_slashes(api_url), cancel, kCallbackDeadline};
  // Held by shared_ptr because std::function needs a copyable callable, and the context owns a
  // unique_ptr.
  auto shared = std::make_shared<ListenerContext>(std::move(context));
  sign_in.state.listeners.start(cancel, [sign_in, shared] { run_callback_listener(sign_in, std::move(*shared)); });

  log::sso()->info("[sso] 打开登录页（回调端口 {}）", port);
  Status opened = sign_in.opener ? sign_in.opener->open_url(*login_url) : Status(fail("系统未提供打开浏览器的方式"));
  if (!opened) {
    log::sso()->warn("[sso] 打开浏览器失败：{}", opened.error());
    // Stops the listener just started and forgets this sign-in, leaving any newer one untouched.
    cancel->store(true);
    clear_pending(sign_in.state, cancel);
    return fail("打开浏览器失败：" + opened.error());
  }
  return ok_status();
}

void sso_cancel(SsoState& state) {
  std::optional<PendingLogin> taken;
  // Takes the record under the lock and sets its flag outside it; a second call finds nothing and
  // does nothing.
  state.pending.with([&](std::optional<PendingLogin>& pending) { taken.swap(pending); });
  if (taken) taken->cancel->store(true);
}

Status sso_reopen(SsoState& state, platform::Opener* opener) {
  const auto pending = state.pending.get();
  if (!pending) return fail("没有进行中的授权流程");
  if (!opener) return fail("系统未提供打开浏览器的方式");
  return opener->open_url(pending->login_url);
}

}  // namespace nv::sso
