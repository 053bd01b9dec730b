#include "platform/platform.h"

namespace nv::platform {

Platform make_native_platform() { return {}; }

}  // namespace nv::platform
