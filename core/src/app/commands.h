#pragma once
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace nv {

struct Core;

// Who called: the core and the label of the calling window.
struct CallContext {
  Core& core;
  std::string window;
};

// Arguments reach handlers already checked against the command's declaration,
// so handlers read required ones directly and optional ones with optional_text and its kin (base/json.h).
using SyncHandler = std::function<CommandResult(const CallContext&, const Json& args)>;
using AsyncHandler = std::function<boost::asio::awaitable<CommandResult>(CallContext, Json args)>;

struct CommandHandler {
  SyncHandler sync;
  AsyncHandler async;
};
using HandlerMap = std::map<std::string, CommandHandler, std::less<>>;

// One file per subsystem under commands/ contributes the handlers of its commands.
HandlerMap app_commands();
HandlerMap auth_commands();
HandlerMap sso_commands();
HandlerMap frpc_commands();              // supervision: sync, start/stop, status, version, proxies
HandlerMap frpc_housekeeping_commands();  // run logs, autostart list, node ping, local services
HandlerMap diagnostics_commands();        // the diagnostic bundle

}  // namespace nv
