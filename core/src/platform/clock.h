#pragma once
#include <cstdint>

namespace nv::platform {

// Milliseconds on a clock that never goes back and keeps counting while the
// machine sleeps: what the service's side sees pass during a suspend, which the
// steady clock leaves out.
std::uint64_t ms_since_boot();

}  // namespace nv::platform
