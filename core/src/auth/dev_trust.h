#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace nv::auth {

// The dev profile's trust: the system bundle plus the local stand-in's CA.
// `store` is an OpenSSL X509_STORE parsed from both (null when the CA file holds
// no certificate); `bundle` is their text, for a curl that cannot take a store.
struct DevTrust {
  std::shared_ptr<void> store;
  std::string bundle;
};

// Parsed once for the process and again only when the CA file changes (a new
// stand-in made a new one). A CA file that cannot be read is an error each time.
Result<DevTrust> dev_trust(const std::string& system_bundle, const std::filesystem::path& dev_ca);

}  // namespace nv::auth
