/*
 * Synchronous handlers for the app-level commands: greeting, version and platform, window
 * switching, preferences, launch at login, and log usage, clearing and folders. Handlers that only
 * act reply with JSON null, and reply_null turns a failed Status into the command's error.
 * app_commands maps each command name to its handler, with no async handler for any of them.
 */
#include "app/commands.h"
#include "app/core.h"
#include "app/log_housekeeping.h"
#include "app/prefs_store.h"
#include "app/window_rules.h"
#include "platform/user_folders.h"

namespace nv {
namespace {

// One shared null value, returned as each command's null reply.
const Json kNull = nullptr;

CommandResult reply_null(const Status& status) {
  if (!status) return fail(status.error());
  return kNull;
}

CommandResult greet(const CallContext&, const Json& args) {
  // "name" is read with at(), so it must be present and a string.
  return Json("你好，" + args.at("name").get<std::string>() + "！欢迎使用 Norvane。");
}

CommandResult app_version(const CallContext& ctx, const Json&) { return Json(ctx.core.config.version); }
CommandResult app_platform(const CallContext&, const Json&) { return Json(platform::platform_name()); }

// The frame follows the system; the page applies its theme itself.
CommandResult set_window_theme(const CallContext&, const Json&) { return kNull; }

CommandResult switch_window_command(const CallContext& ctx, const Json& args) {
  switch_window(ctx.core, args.at("target").get<std::string>());
  return kNull;
}

CommandResult prefs_get(const CallContext& ctx, const Json&) { return app_prefs_get(ctx.core); }

CommandResult prefs_set(const CallContext& ctx, const Json& args) {
  return app_prefs_set(ctx.core, optional_bool(args, "hideOnStart"), optional_text(args, "closeAction"));
}

CommandResult autostart_get(const CallContext& ctx, const Json&) {
  auto& component = ctx.core.platform.launch_at_login;
  // Without a launch-at-login component the answer is false, not an error; a failed query is
  // reported as false too.
  if (!component) return Json(false);
  auto enabled = component->is_enabled();
  return Json(enabled.ok() && *enabled);
}

CommandResult autostart_set(const CallContext& ctx, const Json& args) {
  auto& component = ctx.core.platform.launch_at_login;
  if (!component) return fail("此平台不支持开机自启");
  // "on" chooses enable or disable, and either Status is replied through reply_null.
  return reply_null(args.at("on").get<bool>() ? component->enable() : component->disable());
}

CommandResult usage(const CallContext& ctx, const Json&) {
  const LogUsage usage = log_usage(ctx.core.folders);
  // The reply is {"tunnels": ..., "app": ...}, taken from log_usage.
  return Json{{"tunnels", usage.tunnels}, {"app", usage.app}};
}

// clear_logs returns no status, so this command always replies null.
CommandResult clear_all_tunnel_logs(const CallContext& ctx, const Json&) {
  clear_logs(ctx.core.folders);
  return kNull;
}

CommandResult clear_own_logs(const CallContext& ctx, const Json&) { return reply_null(clear_app_logs(ctx.core.folders)); }

CommandResult open_log_dir(const CallContext& ctx, const Json&) {
  return reply_null(open_log_folder(ctx.core, ctx.core.folders.app_logs));
}

CommandResult open_tunnels_log_dir(const CallContext& ctx, const Json&) {
  return reply_null(open_log_folder(ctx.core, ctx.core.folders.tunnel_logs()));
}

}  // namespace

HandlerMap app_commands() {
  // The empty second member of each entry leaves the async handler unset.
  return {
      {"greet", {greet, {}}},
      {"app_version", {app_version, {}}},
      {"app_platform", {app_platform, {}}},
      {"set_window_theme", {set_window_theme, {}}},
      {"switch_window", {switch_window_command, {}}},
      {"app_prefs_get", {prefs_get, {}}},
      {"app_prefs_set", {prefs_set, {}}},
      {"app_autostart_get", {autostart_get, {}}},
      {"app_autostart_set", {autostart_set, {}}},
      {"log_usage", {usage, {}}},
      {"clear_logs", {clear_all_tunnel_logs, {}}},
      {"clear_app_logs", {clear_own_logs, {}}},
      {"open_log_dir", {open_log_dir, {}}},
      {"open_tunnels_log_dir", {open_tunnels_log_dir, {}}},
  };
}

}  // namespace nv
