#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "auth/session.h"
#include "base/result.h"
#include "platform/credential_store.h"
#include "platform/opener.h"
#include "sso/listener.h"
#include "sso/sso_state.h"

namespace nv {
class EventSink;
class Runtime;
struct AppConfig;
}  // namespace nv

namespace nv::sso {

// What a browser sign-in works with. The composition root owns every part and
// outlives the listener threads and the exchange; this only refers to them, so
// it is passed by value.
struct SignInContext {
  SsoState& state;
  Runtime& runtime;
  EventSink& events;
  const AppConfig& config;
  platform::Opener* opener;  // the system browser; null when there is none
  // Where the exchanged key is kept.
  auth::Session& session;
  platform::CredentialStore* credentials;
  // Once the key is stored: the console window and "session-restored".
  std::function<void()> enter_console;
};

std::string trim_trailing_slashes(std::string_view url);
// application/x-www-form-urlencoded serialisation of one value.
std::string form_encode(std::string_view value);
// The dashboard's login page with app_callback, state, code_challenge and
// code_challenge_method, in that order. `dashboard_base` must be trimmed.
Result<std::string> build_login_url(std::string_view dashboard_base, std::uint16_t port, std::string_view state,
                                    std::string_view challenge);

void emit_sso_error(EventSink& events, std::string_view code);

// Owned by the listener thread.
struct ListenerContext {
  std::unique_ptr<CallbackListener> listener;
  std::string state;
  std::string verifier;
  std::string api_base;  // trailing "/" removed
  CancelFlag cancel;
  std::chrono::steady_clock::duration deadline = kCallbackDeadline;
};

// Serves the one callback, then reports it: an "sso-error", the code exchange,
// or nothing when cancelled.
void run_callback_listener(SignInContext sign_in, ListenerContext context);

Status sso_begin(SignInContext sign_in, std::string_view dashboard_url, std::string_view api_url);
void sso_cancel(SsoState& state);
Status sso_reopen(SsoState& state, platform::Opener* opener);

}  // namespace nv::sso
