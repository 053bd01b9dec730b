#pragma once
#include <string>

namespace nv::shell {

// `norvane --self-test`: the updater runs a new version this way before switching to it.
bool wants_self_test(int argc, char** argv);

// Reads the embedded resources the windows need and prints `version` on standard output.
// Opens no window and never meets a running instance. Returns the exit code.
int run_self_test(const std::string& version);

}  // namespace nv::shell
