#include "app/commands.h"

namespace nv {

HandlerMap frpc_commands() { return {}; }

}  // namespace nv
