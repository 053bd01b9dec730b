/*
 * Validates and routes every command. table() gives each command's arguments and says whether it
 * runs asynchronously, and handlers() merges the command files' handler maps once.
 * dispatch_command finds the spec, checks the arguments and then finds the handler. A sync handler
 * is called inline; an async one is spawned on core.runtime.io and answers from its completion
 * handler, so every path calls reply once.
 */
#include "app/dispatcher.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <spdlog/spdlog.h>

#include "app/core.h"

namespace nv {
namespace {

using enum ArgType;

// Built on first use; lookup is a linear scan that takes the first row with a matching name.
const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> specs = {
      {"greet", {{"name", Text, true}}, false},
      {"app_version", {}, false},
      {"app_platform", {}, false},
      {"set_window_theme", {{"mode", Text, true}}, false},
      {"switch_window", {{"target", Text, true}}, false},
      {"app_prefs_get", {}, false},
      {"app_prefs_set", {{"hideOnStart", Boolean, false}, {"closeAction", Text, false}}, false},
      {"app_autostart_get", {}, false},
      {"app_autostart_set", {{"on", Boolean, true}}, false},
      {"log_usage", {}, false},
      {"clear_logs", {}, false},
      {"clear_app_logs", {}, false},
      {"open_log_dir", {}, false},
      {"open_tunnels_log_dir", {}, false},
      {"has_session", {}, false},
      {"logout", {}, false},
      {"api_request",
       {{"url", Text, true},
        {"method", Text, true},
        {"headers", TextMap, true},
        {"body", Text, false},
        {"timeoutMs", Count, false}},
       true},
      {"sso_begin", {{"dashboardUrl", Text, true}, {"apiUrl", Text, true}}, false},
      {"sso_cancel", {}, false},
      {"sso_reopen", {}, false},
      {"frpc_sync", {{"tunnelId", Text, true}, {"baseUrl", Text, true}}, true},
      {"frpc_apply_config", {{"tunnelId", Text, true}, {"toml", Text, true}}, false},
      {"frpc_start", {{"tunnelId", Text, true}}, false},
      {"frpc_stop", {{"tunnelId", Text, true}}, false},
      {"frpc_status", {{"tunnelId", Text, true}}, false},
      {"frpc_status_all", {}, false},
      {"frpc_started_at", {{"tunnelId", Text, true}}, false},
      {"frpc_started_at_all", {}, false},
      {"frpc_launch_faults_all", {}, false},
      {"frpc_available", {}, false},
      {"frpc_version", {}, true},
      {"frpc_proxies", {{"tunnelId", Text, true}}, false},
      {"frpc_log_tail", {{"tunnelId", Text, true}, {"limit", Integer, false}}, false},
      {"frpc_log_size", {{"tunnelId", Text, true}}, false},
      {"frpc_log_clear", {{"tunnelId", Text, true}}, false},
      {"frpc_log_reveal", {{"tunnelId", Text, true}}, false},
      {"frpc_set_autostart", {{"tunnelId", Text, true}, {"on", Boolean, true}}, false},
      {"frpc_autostart_list", {}, false},
      {"node_ping", {{"host", Text, true}}, true},
      {"frpc_local_check", {{"tunnelId", Text, true}}, true},
      {"diagnostics_export", {{"path", Text, true}}, true},
  };
  return specs;
}

const HandlerMap& handlers() {
  // Built once by thread-safe static initialisation; each part's map is built and merged in.
  static const HandlerMap all = [] {
    HandlerMap merged;
    for (auto part : {app_commands(), auth_commands(), sso_commands(), frpc_commands(), frpc_housekeeping_commands(),
                       diagnostics_commands()})
      merged.merge(part);
    return merged;
  }();
  return all;
}

bool has_type(const Json& v, ArgType type) {
  switch (type) {
    case Text: return v.is_string();
    case Boolean: return v.is_boolean();
    // Accepts signed and unsigned integers but not floats, so 1.0 fails.
    case Integer: return v.is_number_integer();
    // Parsed non-negative numbers arrive unsigned; the second clause admits signed values of zero
    // or more, so 5 passes and -1 fails.
    case Count: return v.is_number_unsigned() || (v.is_number_integer() && v.get<long long>() >= 0);
    case TextMap:
      if (!v.is_object()) return false;
      for (const auto& [_, item] : v.items())
        if (!item.is_string()) return false;
      return true;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

const char* type_name(ArgType type) {
  switch (type) {
    case Text: return "text";
    case Boolean: return "boolean";
    case Integer: return "integer";
    case Count: return "non-negative integer";
    case TextMap: return "object of text values";
  }
  return "?";
}

}  // namespace

std::span<const CommandSpec> command_specs() { return table(); }

std::optional<std::string> check_arguments(const CommandSpec& spec, const Json& args) {
  // Null arguments count as no arguments at all, so only required ones then produce an error.
  if (!args.is_object() && !args.is_null())
    return "命令 " + std::string(spec.name) + " 的参数必须是对象";
  for (const auto& arg : spec.args) {
    const bool present = args.is_object() && args.contains(arg.name);
    const Json* v = present ? &args.at(std::string(arg.name)) : nullptr;
    // An explicit null counts as absent: {"limit": null} passes for an optional argument, and a
    // required null reports it as missing.
    const bool absent = !present || v->is_null();
    if (absent) {
      if (arg.required)
        return "命令 " + std::string(spec.name) + " 缺少参数 " + std::string(arg.name);
      continue;
    }
    if (!has_type(*v, arg.type))
      return "命令 " + std::string(spec.name) + " 的参数 " + std::string(arg.name) + " 类型错误，应为 " +
             type_name(arg.type);
  }
  return std::nullopt;
}

void dispatch_command(Core& core, std::string_view name, const Json& args, const std::string& window, ReplyFn reply) {
  const auto& specs = table();
  auto spec = std::find_if(specs.begin(), specs.end(), [&](const CommandSpec& s) { return s.name == name; });
  if (spec == specs.end()) {
    reply(fail("未知命令：" + std::string(name)));
    return;
  }
  if (auto error = check_arguments(*spec, args)) {
    reply(fail(*error));
    return;
  }
  // Handlers always receive an object, with null arguments replaced by {}.
  const Json call_args = args.is_object() ? args : Json::object();
  auto found = handlers().find(name);
  if (found == handlers().end()) {
    // The spec exists, but no command file registered a handler for it.
    reply(fail(kNotImplemented));
    return;
  }
  const CommandHandler& handler = found->second;
  CallContext ctx{core, window};
  // The spec's async flag chooses the path, not whichever handler slot happens to be set.
  if (!spec->async) {
    if (!handler.sync) {
      reply(fail(kNotImplemented));
      return;
    }
    reply(handler.sync(ctx, call_args));
    return;
  }
  if (!handler.async) {
    reply(fail(kNotImplemented));
    return;
  }
  // An exception escaping the coroutine is logged with only the command name and is answered with
  // a generic internal error, so reply still runs once.
  boost::asio::co_spawn(core.runtime.io, handler.async(ctx, call_args),
                        [reply = std::move(reply), cmd = std::string(name)](std::exception_ptr e, CommandResult r) {
                          if (e) {
                            spdlog::error("command {} failed unexpectedly", cmd);
                            reply(fail("内部错误"));
                            return;
                          }
                          reply(std::move(r));
                        });
}

}  // namespace nv
