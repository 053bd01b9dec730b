#pragma once
#include <string>

namespace nv::shell {

// The agent version this program expects. Built once per program from the same
// objects, so a package's program can expect the agent it carries.
std::string expected_agent_version();

}  // namespace nv::shell
