#pragma once

namespace nv::shell {

// SIGTERM and SIGINT end the event loop with code 0, so the final-exit
// handler still stops every agent (a plain kill would leave them running).
void quit_on_termination_signals();

}  // namespace nv::shell
