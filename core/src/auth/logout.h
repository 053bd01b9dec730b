#pragma once
#include "auth/session.h"
#include "base/result.h"
#include "frpc/supervision.h"
#include "platform/credential_store.h"

namespace nv::auth {

// Sign-out: the stored key goes first; on failure nothing else is touched. Then
// every agent stops and the tunnel configurations and run logs are deleted.
Status logout(Session& session, platform::CredentialStore* store, frpc::Supervision agents);

}  // namespace nv::auth
