#pragma once
#include <filesystem>
#include <functional>

#include "base/result.h"

namespace nv::platform {

// Starting the program when the user signs in, without arguments.
class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

// The program a login should start, given the running executable. An installation
// that updates itself answers a path that outlives the running version's folder.
using ProgramForLogin = std::function<std::filesystem::path(const std::filesystem::path& executable)>;

}  // namespace nv::platform
