#include "app/commands.h"

namespace nv {

HandlerMap app_commands() { return {}; }

}  // namespace nv
