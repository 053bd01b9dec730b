#pragma once
#include <optional>
#include <string>

#include "app/result.h"

namespace nv::platform {

// The per-user secret store holding one item per (service, account).
// Errors carry the store's own text; callers add their prefixes.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // nullopt inside: no such item.
  virtual Result<std::optional<std::string>> read(const std::string& service, const std::string& account) = 0;
  virtual Status write(const std::string& service, const std::string& account, const std::string& secret) = 0;
  // A missing item is not an error.
  virtual Status remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace nv::platform
