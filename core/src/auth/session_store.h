#pragma once

namespace nv {
struct Core;
}

namespace nv::auth {

// Start-up: reads the stored key into the session; true when one was found.
bool restore_session(Core& core);

}  // namespace nv::auth
