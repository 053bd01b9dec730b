#pragma once
#include <optional>
#include <string>

#include "auth/read_cache.h"
#include "base/guarded.h"

namespace nv::auth {

// The signed-in secret key, if any. Never holds an empty string.
struct Session {
  Guarded<std::optional<std::string>> key;
  // Reads started for this session before the page asked; dropped with it.
  ReadCache reads;
};

}  // namespace nv::auth
