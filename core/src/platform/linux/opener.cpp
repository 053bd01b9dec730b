#include "platform/linux/native.h"

namespace nv::platform::linux_impl {

std::unique_ptr<Opener> make_opener() { return nullptr; }

}  // namespace nv::platform::linux_impl
