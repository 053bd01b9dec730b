#include "app/commands.h"

namespace nv {

HandlerMap auth_commands() { return {}; }

}  // namespace nv
