#include "platform/linux/native.h"

namespace nv::platform::linux_impl {

std::unique_ptr<ProcessTable> make_process_table() { return nullptr; }

}  // namespace nv::platform::linux_impl
