#include "platform/linux/native.h"

namespace nv::platform::linux_impl {

std::unique_ptr<LaunchAtLogin> make_launch_at_login() { return nullptr; }

}  // namespace nv::platform::linux_impl
