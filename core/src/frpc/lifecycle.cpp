#include "frpc/lifecycle.h"

namespace nv::frpc {

void clean_up_orphan_agents(Core&) {}
void kill_all_agents(Core&) {}
void stop_all_agents_for_logout(Core&) {}

}  // namespace nv::frpc
