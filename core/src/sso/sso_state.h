#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/guarded.h"

namespace nv::sso {

// Set means "stop": the only link between the commands and a running listener.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct PendingLogin {
  std::string login_url;  // kept for sso_reopen
  CancelFlag cancel;
};

// The pending browser sign-in, if any.
struct SsoState {
  Guarded<std::optional<PendingLogin>> pending;
};

}  // namespace nv::sso
