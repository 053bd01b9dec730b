/*
 * Session commands: has_session and logout run synchronously, while api_request is a coroutine. It
 * plans the call from the arguments, the configured service domain and the current secret key,
 * sends it through the blocking workers, and turns the response into JSON.
 */
#include "base/blocking.h"
#include "app/commands.h"
#include "app/core.h"
#include "app/subsystems.h"
#include "auth/api_request.h"
#include "auth/logout.h"
#include "auth/prefetch.h"
#include "auth/session_store.h"

namespace nv {
namespace {

CommandResult has_session(const CallContext& ctx, const Json&) {
  const auto key = auth::current_secret_key(ctx.core.session);
  // An empty key counts as no session.
  return Json(key.has_value() && !key->empty());
}

CommandResult logout(const CallContext& ctx, const Json&) {
  if (auto done = auth::logout(ctx.core.session, ctx.core.platform.credentials.get(), supervision(ctx.core)); !done) return fail(done.error());
  return Json(nullptr);
}

boost::asio::awaitable<CommandResult> api_request(CallContext ctx, Json args) {
  Core& core = ctx.core;
  auto call = auth::plan_api_request(args, core.config.service_domain, auth::current_secret_key(core.session));
  // A planning failure is replied before anything is sent.
  if (!call) co_return fail(call.error());
  auto response = co_await auth::send_api_call(core.runtime.blocking, core.session.reads, core.config, std::move(*call));
  if (!response) co_return fail(response.error());
  co_return auth::api_response_json(*response);
}

}  // namespace

HandlerMap auth_commands() {
  HandlerMap handlers;
  handlers["has_session"].sync = has_session;
  handlers["logout"].sync = logout;
  handlers["api_request"].async = api_request;
  return handlers;
}

}  // namespace nv
