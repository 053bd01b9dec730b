#pragma once

namespace nv::frpc {

// Per-tunnel agent processes.
struct FrpcRegistry {};

}  // namespace nv::frpc
