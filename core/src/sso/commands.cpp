#include "app/commands.h"

namespace nv {

HandlerMap sso_commands() { return {}; }

}  // namespace nv
