/*
 * Registers no command handlers; the frpc housekeeping map is empty.
 */
#include "app/commands.h"

namespace nv {

HandlerMap frpc_housekeeping_commands() { return {}; }

}  // namespace nv
