#pragma once

namespace nv::sso {

// The pending browser sign-in, if any.
struct SsoState {};

}  // namespace nv::sso
