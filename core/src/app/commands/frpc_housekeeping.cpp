#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "base/blocking.h"
#include "app/commands.h"
#include "app/core.h"
#include "app/subsystems.h"
#include "frpc/autostart.h"
#include "frpc/files.h"
#include "frpc/local_service.h"
#include "frpc/node_ping.h"
#include "frpc/run_log.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

std::string tunnel_id_of(const Json& args) { return args.at("tunnelId").get<std::string>(); }

Result<std::size_t> requested_tail_count(const Json& args) {
  auto it = args.find("limit");
  if (it == args.end() || it->is_null()) return frpc::tail_count(std::nullopt);
  // Parsed non-negative numbers arrive unsigned, some beyond the signed range.
  if (it->is_number_unsigned())
    return frpc::tail_count(static_cast<long long>(std::min<std::uint64_t>(it->get<std::uint64_t>(), frpc::kTailMax)));
  const long long limit = it->get<long long>();
  if (limit < 0) return fail("命令 frpc_log_tail 的参数 limit 不能为负数");
  return frpc::tail_count(limit);
}

CommandResult log_tail(const CallContext& ctx, const Json& args) {
  auto count = requested_tail_count(args);
  if (!count) return fail(count.error());
  Json entries = Json::array();
  for (const auto& entry : frpc::tail_run_log(ctx.core.folders, tunnel_id_of(args), *count))
    entries.push_back(frpc::to_json(entry));
  return entries;
}

CommandResult log_size(const CallContext& ctx, const Json& args) {
  return Json(frpc::run_log_size(ctx.core.folders, tunnel_id_of(args)));
}

CommandResult log_clear(const CallContext& ctx, const Json& args) {
  auto cleared = frpc::clear_run_log(ctx.core.folders, tunnel_id_of(args));
  if (!cleared) return fail(cleared.error());
  return Json(nullptr);
}

// The log file selected; else its folder; else the app log folder. Creates nothing.
CommandResult log_reveal(const CallContext& ctx, const Json& args) {
  const Folders& folders = ctx.core.folders;
  auto path = frpc::tunnel_log_path(folders, tunnel_id_of(args));
  if (!path) return fail(path.error());
  auto* opener = ctx.core.platform.opener.get();
  if (!opener) return fail("无法打开文件管理器");
  std::error_code ec;
  Status shown = ok_status();
  if (fs::exists(*path, ec)) {
    shown = opener->reveal_file(*path);
  } else if (fs::is_directory(path->parent_path(), ec)) {
    shown = opener->open_folder(path->parent_path());
  } else if (folders.app_logs) {
    shown = opener->open_folder(*folders.app_logs);
  } else {
    return fail("无法定位日志目录");
  }
  if (!shown) return fail(shown.error());
  return Json(nullptr);
}

CommandResult set_autostart(const CallContext& ctx, const Json& args) {
  auto written = frpc::set_autostart(ctx.core.folders, tunnel_id_of(args), args.at("on").get<bool>());
  if (!written) return fail(written.error());
  return Json(nullptr);
}

CommandResult autostart_list(const CallContext& ctx, const Json&) {
  return Json(frpc::read_autostart_list(ctx.core.folders));
}

boost::asio::awaitable<CommandResult> node_ping(CallContext ctx, Json args) {
  const std::string host = args.at("host").get<std::string>();
  auto* processes = ctx.core.platform.processes.get();
  // Refused hosts never reach the ping command.
  if (!frpc::is_pingable_host(host) || !processes) co_return Json(nullptr);
  // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
  auto probe = [processes, host] { return frpc::ping_node(*processes, host); };
  const auto ms = co_await run_blocking(ctx.core.runtime.blocking, std::move(probe));
  // A probe refused for want of a worker is one more unknown latency, like a failed ping.
  co_return ms && *ms ? Json(**ms) : Json(nullptr);
}

// A pass over the tunnel's local services: its reports (also sent as an event), or null when it is not running.
boost::asio::awaitable<CommandResult> local_service_check(CallContext ctx, Json args) {
  std::string tunnel_id = tunnel_id_of(args);
  auto checked = co_await frpc::check_local_services(supervision(ctx.core), std::move(tunnel_id));
  co_return checked ? frpc::to_json(*checked) : Json(nullptr);
}

}  // namespace

HandlerMap frpc_housekeeping_commands() {
  HandlerMap map;
  map["frpc_log_tail"].sync = log_tail;
  map["frpc_log_size"].sync = log_size;
  map["frpc_log_clear"].sync = log_clear;
  map["frpc_log_reveal"].sync = log_reveal;
  map["frpc_set_autostart"].sync = set_autostart;
  map["frpc_autostart_list"].sync = autostart_list;
  map["node_ping"].async = node_ping;
  map["frpc_local_check"].async = local_service_check;
  return map;
}

}  // namespace nv
