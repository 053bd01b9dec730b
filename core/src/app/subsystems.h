#pragma once
#include "frpc/supervision.h"
#include "sso/sign_in.h"

namespace nv {

struct Core;

// Each subsystem's share of the core: the parts of Core it works with, by reference.
frpc::Supervision supervision(Core& core);
sso::SignInContext sign_in_context(Core& core);

}  // namespace nv
