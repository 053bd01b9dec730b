#pragma once
#include "base/result.h"

namespace nv {
struct Core;
}

namespace nv::auth {

// Stops every tunnel agent and deletes the tunnel configuration and log folders.
// Never fails; the autostart list stays.
void logout_cleanup(Core& core);

// Sign-out: the stored key goes first; on failure nothing else is touched.
Status logout(Core& core);

}  // namespace nv::auth
