#pragma once
#include <filesystem>

#include "base/result.h"

namespace nv::platform {

// Whether `program` can be started on this machine: executable by its owner and a
// program of the running program's own kind (here ELF, the same class, byte order and
// architecture). The error says why not.
Status check_runnable(const std::filesystem::path& program);

}  // namespace nv::platform
