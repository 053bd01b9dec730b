#pragma once
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace nv::platform {

// One opened item of the per-user secret store. Errors carry the store's own
// text; callers add their prefixes.
class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  // nullopt inside: no such item.
  virtual Result<std::optional<std::string>> read() = 0;
  virtual Status write(const std::string& secret) = 0;
  // A missing item is not an error.
  virtual Status remove() = 0;
};

// The per-user secret store holding one item per (service, account).
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Reaching the store can fail on its own (no Secret Service on a headless machine).
  virtual Result<std::unique_ptr<CredentialEntry>> open(const std::string& service, const std::string& account) = 0;
};

}  // namespace nv::platform
