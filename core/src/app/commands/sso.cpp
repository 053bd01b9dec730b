/*
 * Forwards the three sign-in commands to the sso functions, passing the shared sign-in state and
 * turning each result into a null reply or a failure.
 */
#include "app/commands.h"
#include "app/core.h"
#include "app/subsystems.h"
#include "sso/sign_in.h"

namespace nv {
namespace {

CommandResult sso_begin(const CallContext& ctx, const Json& args) {
  // Missing or null URLs become empty strings here, though the dispatcher table requires both.
  auto started = sso::sso_begin(sign_in_context(ctx.core), optional_text(args, "dashboardUrl").value_or(""),
                                optional_text(args, "apiUrl").value_or(""));
  if (!started) return fail(started.error());
  return Json(nullptr);
}

CommandResult sso_cancel(const CallContext& ctx, const Json&) {
  sso::sso_cancel(ctx.core.sso);
  return Json(nullptr);
}

CommandResult sso_reopen(const CallContext& ctx, const Json&) {
  // The opener may be null and is passed on as a raw pointer.
  if (auto opened = sso::sso_reopen(ctx.core.sso, ctx.core.platform.opener.get()); !opened) return fail(opened.error());
  return Json(nullptr);
}

}  // namespace

HandlerMap sso_commands() {
  HandlerMap handlers;
  handlers["sso_begin"].sync = sso_begin;
  handlers["sso_cancel"].sync = sso_cancel;
  handlers["sso_reopen"].sync = sso_reopen;
  return handlers;
}

}  // namespace nv
