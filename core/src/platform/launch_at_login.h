#pragma once
#include "app/result.h"

namespace nv::platform {

// Starting the program when the user signs in, without arguments.
class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

}  // namespace nv::platform
