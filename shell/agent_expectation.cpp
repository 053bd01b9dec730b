/*
 * Returns the agent version compiled into this program.
 */
#include "agent_expectation.h"

namespace nv::shell {

std::string expected_agent_version() { return NV_PROGRAM_AGENT_VERSION; }

}  // namespace nv::shell
