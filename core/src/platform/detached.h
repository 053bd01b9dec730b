#pragma once
#include <string>
#include <vector>

#include "base/result.h"

// Starting programs that live on by themselves: the browser, a relaunched copy of us.
namespace nv::platform {

enum class Detach {
  own_group,    // its own process group: a Ctrl+C meant for us does not reach it
  own_session,  // its own session too: it leaves our terminal, as a fresh start would
};

// Starts argv[0] (looked up in PATH) without a shell, with our environment. Only standard
// input, output and error are passed on: the web engine opens its sockets without
// close-on-exec, and a child holding them would keep, for one, the old copy's DevTools
// port taken. The child is reaped when it ends; the error is the reason alone.
Status start_detached(const std::vector<std::string>& argv, Detach how = Detach::own_group);

}  // namespace nv::platform
