/*
 * Signs out: the stored key and session go first, returning early on failure, then agents are
 * cleaned up.
 */
#include "auth/logout.h"

#include "auth/session_store.h"
#include "frpc/lifecycle.h"

namespace nv::auth {

Status logout(Session& session, platform::CredentialStore* store, frpc::Supervision agents) {
  if (auto cleared = clear_session(session, store); !cleared) return cleared;
  frpc::clean_up_after_sign_out(agents);
  return ok_status();
}

}  // namespace nv::auth
