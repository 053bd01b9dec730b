/*
 * Reads one variable of the process environment by name; an unset variable gives nullopt.
 */
#include <cstdlib>

#include "platform/user_folders.h"

namespace nv::platform {

std::optional<std::string> process_env(std::string_view name) {
  // The name is copied into a string first because a string_view need not end in the NUL that
  // getenv expects.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace nv::platform
