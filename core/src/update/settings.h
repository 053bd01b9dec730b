#pragma once
#include <string>

#include "platform/user_folders.h"

namespace nv::update {

// Where updates come from and who must have signed them. Fixed at build time; in
// the dev profile, when the build carries no key, the local stand-in's key is read.
struct UpdateSettings {
  std::string manifest_url;  // on the service's download host
  std::string public_key;    // Base64 of the minisign public-key file text
};

UpdateSettings load_update_settings(const platform::EnvLookup& env = platform::process_env);

}  // namespace nv::update
