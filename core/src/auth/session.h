#pragma once
#include <optional>
#include <string>

#include "app/guarded.h"

namespace nv::auth {

// The signed-in secret key, if any. Filled by the session store.
struct Session {
  Guarded<std::optional<std::string>> key;
};

}  // namespace nv::auth
