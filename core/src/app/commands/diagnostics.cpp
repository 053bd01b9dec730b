/*
 * Exports a diagnostic bundle to a path the page chooses. bundle_sources takes a snapshot of
 * in-memory state on the calling thread: folders, the session key, preferences and each tunnel's
 * status. The work that reads files or may run the agent (add_system_parts, collect_bundle,
 * write_bundle) then runs on the blocking workers, and progress events go to the calling window.
 * The reply gives the written path and its size.
 */
#include <filesystem>

#include "app/commands.h"
#include "app/core.h"
#include "app/prefs_json.h"
#include "base/blocking.h"
#include "diagnostics/bundle.h"
#include "frpc/autostart.h"
#include "frpc/files.h"
#include "frpc/version.h"
#include "platform/system_info.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

Json tunnel_listing(const frpc::AgentMap& agents) {
  Json tunnels = Json::array();
  for (const auto& [tunnel_id, agent] : agents) {
    Json proxies = Json::object();
    // Each proxy's flag becomes "running" or "not running".
    for (const auto& [name, running] : agent.proxies) proxies[name] = running ? "running" : "not running";
    tunnels.push_back({{"tunnelId", tunnel_id},
                       {"runLog", "tunnels/" + frpc::tunnel_file_stem(tunnel_id) + ".log"},
                       {"config", "configs/" + frpc::tunnel_file_stem(tunnel_id) + ".toml"},
                       {"status", frpc::status_text(agent.status)},
                       {"startedAt", agent.started_at ? Json(*agent.started_at) : Json(nullptr)},
                       {"reconnectAttempts", agent.reconnect_attempts},
                       {"launchFault", agent.launch_fault},
                       {"proxies", proxies}});
  }
  return tunnels;
}

// What the bundle takes from the running program's state; read on the caller's thread, all in memory.
diagnostics::BundleSources bundle_sources(Core& core) {
  diagnostics::BundleSources sources;
  const Folders& folders = core.folders;
  sources.app_log_folder = folders.app_logs;
  if (auto folder = frpc::tunnel_log_folder(folders)) sources.tunnel_log_folder = *folder;
  if (auto folder = frpc::tunnel_config_folder(folders)) sources.tunnel_config_folder = *folder;
  // The current session key, when there is one, is listed under secrets.
  if (auto key = core.session.key.get()) sources.secrets.push_back(*key);
  sources.prefs = prefs_to_json(core.prefs.get());
  // The listing is built inside the accessor, so the agent map is read only there.
  sources.tunnels = core.frpc.agents.with([](const frpc::AgentMap& agents) { return tunnel_listing(agents); });
  Json faults = Json::array();
  for (const Json& tunnel : sources.tunnels)
    if (tunnel["launchFault"] == true) faults.push_back(tunnel["tunnelId"]);
  sources.agent = {{"launchFaults", faults}};
  return sources;
}

// The parts that read files or run the agent ("-v" when its version is not known yet). Blocks.
void add_system_parts(Core& core, diagnostics::BundleSources& sources) {
  sources.prefs["tunnelAutostart"] = frpc::read_autostart_list(core.folders);
  const fs::path& agent_path = core.config.agent_path;
  // This call may run the agent with -v.
  const auto actual = frpc::agent_version(core.frpc, agent_path);
  const platform::SystemInfo system = platform::system_info();
  sources.versions = {{"program", core.config.version},
                      {"agent", actual ? Json(*actual) : Json(nullptr)},
                      {"toolkit", core.config.toolkit_version},
                      {"os", system.os},
                      {"kernel", system.kernel},
                      {"desktop", system.desktop},
                      {"sessionType", system.session_type}};
  sources.agent["path"] = agent_path.string();
  sources.agent["available"] = frpc::agent_available(agent_path);
  sources.agent["expected"] = core.config.expected_agent_version;
  sources.agent["actual"] = actual ? Json(*actual) : Json(nullptr);
  // True only when a version was read and equals the expected one.
  sources.agent["matches"] = actual && *actual == core.config.expected_agent_version;
}

boost::asio::awaitable<CommandResult> export_bundle(CallContext ctx, Json args) {
  const fs::path target = args.at("path").get<std::string>();
  // The target must be absolute with a file name: "/tmp/" has an empty filename and is refused
  // before any work.
  if (!target.is_absolute() || target.filename().empty()) co_return fail("导出诊断包失败：保存位置无效");
  Core& core = ctx.core;
  auto progress = [&core, window = ctx.window](const diagnostics::BundleProgress& step) {
    core.host.emit_to(window, diagnostics::kProgressEvent, diagnostics::to_json(step));
  };
  // The sources snapshot is taken now on this thread and moved into the job; core is captured by
  // reference for the blocking parts.
  auto work = [&core, progress, target, sources = bundle_sources(core)]() mutable -> Status {
    add_system_parts(core, sources);
    const auto entries = diagnostics::collect_bundle(sources, progress);
    return diagnostics::write_bundle(target, entries, progress);
  };
  // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
  const Status written = co_await run_blocking(core.runtime.blocking, std::move(work));
  if (!written) co_return fail(written.error());
  std::error_code ec;
  // A failed size lookup reports 0 bytes rather than failing an export that was already written.
  const auto bytes = fs::file_size(target, ec);
  co_return Json{{"path", target.string()}, {"bytes", ec ? 0 : bytes}};
}

}  // namespace

HandlerMap diagnostics_commands() {
  HandlerMap map;
  map["diagnostics_export"].async = export_bundle;
  return map;
}

}  // namespace nv
