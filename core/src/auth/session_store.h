#pragma once
#include <optional>
#include <string>

#include "base/result.h"
#include "auth/session.h"
#include "platform/credential_store.h"

namespace nv::auth {

// The one persistent item holding the secret key.
inline constexpr const char* kCredentialService = "com.norvane.client";
inline constexpr const char* kCredentialAccount = "secret_key";

// A null store behaves like one that cannot be reached.
// Start-up: reads the stored key into the session; true when one was found.
bool restore_session(Session& session, platform::CredentialStore* store);
// The store is written before memory; a failed write leaves the program signed out.
Status save_secret_key(Session& session, platform::CredentialStore* store, const std::string& key);
// The item is deleted before memory is cleared; a missing item counts as deleted.
Status clear_session(Session& session, platform::CredentialStore* store);
std::optional<std::string> current_secret_key(const Session& session);

}  // namespace nv::auth
