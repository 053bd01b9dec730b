#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sso/listener.h"
#include "sso/sso_state.h"

namespace nv {
struct Core;
}

namespace nv::sso {

std::string trim_trailing_slashes(std::string_view url);
// application/x-www-form-urlencoded serialisation of one value.
std::string form_encode(std::string_view value);
// The dashboard's login page with app_callback, state, code_challenge and
// code_challenge_method, in that order. `dashboard_base` must be trimmed.
Result<std::string> build_login_url(std::string_view dashboard_base, std::uint16_t port, std::string_view state,
                                    std::string_view challenge);

void emit_sso_error(Core& core, std::string_view code);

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
void run_callback_listener(Core& core, ListenerContext context);

Status sso_begin(Core& core, std::string_view dashboard_url, std::string_view api_url);
void sso_cancel(Core& core);
Status sso_reopen(Core& core);

}  // namespace nv::sso
