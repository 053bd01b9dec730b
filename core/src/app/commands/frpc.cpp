/*
 * Turns tunnel-agent commands into handlers for the dispatcher, and frpc_commands maps each
 * command name to a sync or an async handler. The read-only handlers and frpc_start reach the
 * shared per-tunnel AgentMap only through ctx.core.frpc.agents.with, which runs a lambda over the
 * map and returns the lambda's result. Start and stop hand over to supervisor functions, while
 * sync and version run as coroutines. When a call comes through dispatch_command, its arguments
 * have already passed the type check, so at("tunnelId") finds a string.
 */
#include <filesystem>
#include <system_error>

#include "base/blocking.h"
#include "app/commands.h"
#include "app/core.h"
#include "app/subsystems.h"
#include "frpc/agent_process.h"
#include "frpc/supervisor.h"
#include "frpc/sync.h"
#include "frpc/version.h"

namespace nv {
namespace {

using frpc::AgentMap;

// Returns a reference into args, so the result stays valid only while the caller's args lives.
const std::string& tunnel_id_of(const Json& args) { return args.at("tunnelId").get_ref<const std::string&>(); }

// Failure carries the status's error, and success answers JSON null.
CommandResult reply(const Status& status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}

boost::asio::awaitable<CommandResult> frpc_sync(CallContext ctx, Json args) {
  // Locals, not temporaries of the co_await: GCC 12 destroys those twice.
  std::string tunnel_id = tunnel_id_of(args);
  std::string base_url = args.at("baseUrl").get<std::string>();
  // ctx and args are taken by value, so the strings moved in here stay alive while the coroutine
  // is suspended.
  auto synced = co_await frpc::sync_tunnel(supervision(ctx.core), ctx.core.session, std::move(tunnel_id),
                                          std::move(base_url));
  co_return reply(synced);
}

// Always fails and ignores its arguments, even though the dispatcher table still declares tunnelId
// and toml for it.
CommandResult frpc_apply_config(const CallContext&, const Json&) {
  // Configurations come only from the service in this build.
  return fail("frpc_apply_config 仅在调试构建可用");
}

CommandResult frpc_start(const CallContext& ctx, const Json& args) {
  const auto& tunnel_id = tunnel_id_of(args);
  // Resets the retry counter before start_agent runs; indexing with [] gives an unknown tunnel a
  // default entry first.
  ctx.core.frpc.agents.with([&](AgentMap& agents) { agents[tunnel_id].reconnect_attempts = 0; });
  return reply(frpc::start_agent(supervision(ctx.core), tunnel_id));
}

CommandResult frpc_stop(const CallContext& ctx, const Json& args) {
  return reply(frpc::stop_agent(supervision(ctx.core), tunnel_id_of(args)));
}

CommandResult frpc_status(const CallContext& ctx, const Json& args) {
  const auto& tunnel_id = tunnel_id_of(args);
  return Json(ctx.core.frpc.agents.with([&](const AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    // An unknown tunnel reads as Stopped, not as an error.
    return frpc::status_text(it == agents.end() ? frpc::TunnelStatus::Stopped : it->second.status);
  }));
}

CommandResult frpc_status_all(const CallContext& ctx, const Json&) {
  return ctx.core.frpc.agents.with([](const AgentMap& agents) {
    Json all = Json::object();
    // Covers every entry in the map, including tunnels added only by frpc_start's reset.
    for (const auto& [tunnel_id, agent] : agents) all[tunnel_id] = frpc::status_text(agent.status);
    return all;
  });
}

CommandResult frpc_started_at(const CallContext& ctx, const Json& args) {
  const auto& tunnel_id = tunnel_id_of(args);
  return ctx.core.frpc.agents.with([&](const AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    // Null both for an unknown tunnel and for one that has no start time.
    if (it == agents.end() || !it->second.started_at) return Json(nullptr);
    return Json(*it->second.started_at);
  });
}

CommandResult frpc_started_at_all(const CallContext& ctx, const Json&) {
  return ctx.core.frpc.agents.with([](const AgentMap& agents) {
    Json all = Json::object();
    // Tunnels without a start time are left out, not set to null as frpc_started_at does.
    for (const auto& [tunnel_id, agent] : agents)
      if (agent.started_at) all[tunnel_id] = *agent.started_at;
    return all;
  });
}

CommandResult frpc_launch_faults_all(const CallContext& ctx, const Json&) {
  return ctx.core.frpc.agents.with([](const AgentMap& agents) {
    Json faults = Json::array();
    // Returns the ids whose launch_fault is set, or an empty array when there are none.
    for (const auto& [tunnel_id, agent] : agents)
      if (agent.launch_fault) faults.push_back(tunnel_id);
    return faults;
  });
}

CommandResult frpc_available(const CallContext& ctx, const Json&) {
  // agent_path keeps its default when make_app_config could not find the executable.
  return Json(frpc::agent_available(ctx.core.config.agent_path));
}

boost::asio::awaitable<CommandResult> frpc_version(CallContext ctx, Json) {
  Core& core = ctx.core;
  // The query captures core by reference and runs on the blocking pool; Core lives until exit.
  auto query = [&core] { return frpc::agent_version(core.frpc, core.config.agent_path); };
  auto actual = co_await run_blocking(core.runtime.blocking, std::move(query));
  // There are two layers: a failure of run_blocking itself fails the command, while a query that
  // ran but found no version gives a null "actual".
  if (!actual) co_return fail(actual.error());
  co_return Json{{"expected", core.config.expected_agent_version}, {"actual", *actual ? Json(**actual) : Json(nullptr)}};
}

CommandResult frpc_proxies(const CallContext& ctx, const Json& args) {
  const auto& tunnel_id = tunnel_id_of(args);
  return ctx.core.frpc.agents.with([&](const AgentMap& agents) {
    Json proxies = Json::object();
    if (auto it = agents.find(tunnel_id); it != agents.end())
      for (const auto& [name, started] : it->second.proxies) proxies[name] = started;
    return proxies;
  });
}

}  // namespace

// Each name also needs a row in the dispatcher table whose async flag matches the slot set here,
// or dispatch_command answers that it is not implemented.
HandlerMap frpc_commands() {
  HandlerMap handlers;
  handlers["frpc_sync"].async = frpc_sync;
  handlers["frpc_apply_config"].sync = frpc_apply_config;
  handlers["frpc_start"].sync = frpc_start;
  handlers["frpc_stop"].sync = frpc_stop;
  handlers["frpc_status"].sync = frpc_status;
  handlers["frpc_status_all"].sync = frpc_status_all;
  handlers["frpc_started_at"].sync = frpc_started_at;
  handlers["frpc_started_at_all"].sync = frpc_started_at_all;
  handlers["frpc_launch_faults_all"].sync = frpc_launch_faults_all;
  handlers["frpc_available"].sync = frpc_available;
  handlers["frpc_version"].async = frpc_version;
  handlers["frpc_proxies"].sync = frpc_proxies;
  return handlers;
}

}  // namespace nv
