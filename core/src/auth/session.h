#pragma once
#include <optional>
#include <string>

#include "base/guarded.h"

namespace nv::auth {

// The signed-in secret key, if any. Never holds an empty string.
struct Session {
  Guarded<std::optional<std::string>> key;
};

}  // namespace nv::auth
