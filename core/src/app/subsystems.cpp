/*
 * Packs the parts of Core that frpc supervision and SSO sign-in use into their context structs;
 * the sign-in context also carries a callback that runs enter_console on this same core.
 */
#include "app/subsystems.h"

#include "app/core.h"
#include "app/window_rules.h"

namespace nv {

frpc::Supervision supervision(Core& core) {
  return {core.frpc, core.runtime, core.host, core.config, core.folders};
}

sso::SignInContext sign_in_context(Core& core) {
  return {core.sso,
          core.runtime,
          core.host,
          core.config,
          core.platform.opener.get(),
          core.session,
          core.platform.credentials.get(),
          [&core] { enter_console(core); }};
}

}  // namespace nv
