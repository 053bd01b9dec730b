/*
 * Finds and ends agent processes left over from an earlier run. clean_up_orphan_agents takes the
 * tunnel configuration folder as the needle and trims its trailing separators. It then lists the
 * process table and passes each process to is_leftover_agent, which requires two things: some
 * argument names a path inside that folder, and the process runs the agent program. When the
 * folder, the process table or its listing is unavailable, nothing is killed, and the last two
 * cases are logged as skipped.
 */
#include "frpc/orphans.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/config.h"
#include "base/log.h"
#include "frpc/files.h"
#include "frpc/lifecycle.h"

namespace nv::frpc {
namespace {

std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// With needle "/cfg/frpc" the searched text is "/cfg/frpc/" on POSIX, so the argument
// "/cfg/frpc/a.toml" matches and "/cfg/frpc-old/a.toml" does not.
bool names_config_folder(const std::vector<std::string>& args, std::string_view needle) {
  // The folder followed by a separator: "<config>/frpc-old/..." is not ours.
  const std::string inside = std::string(needle) + static_cast<char>(std::filesystem::path::preferred_separator);
  return std::any_of(args.begin(), args.end(),
                     [&](const std::string& arg) { return arg.find(inside) != std::string::npos; });
}

bool runs_agent_program(const platform::ProcessInfo& process, std::string_view agent_name) {
  if (process.exe_name == agent_name) return true;
  const auto& args = process.args;
  if (!args.empty() && base_name(args[0]) == agent_name) return true;
  // Only the first "-c" is looked at, and flag != args.begin() keeps *(flag - 1) in range when
  // "-c" is argv[0].
  const auto flag = std::find(args.begin(), args.end(), "-c");
  return flag != args.end() && flag != args.begin() && base_name(*(flag - 1)) == agent_name;
}

std::string agent_file_name(const AppConfig& config) {
  // When the configured agent path has no file name, the name "frpc" is matched instead.
  const std::string name = config.agent_path.filename().string();
  return name.empty() ? "frpc" : name;
}

}  // namespace

bool is_leftover_agent(const platform::ProcessInfo& process, std::string_view needle, std::string_view agent_name,
                       int self_pid) {
  // An empty needle is refused because the searched text would shrink to a lone separator, which
  // nearly every path argument holds.
  if (process.pid <= 0 || process.pid == self_pid || needle.empty()) return false;
  return names_config_folder(process.args, needle) && runs_agent_program(process, agent_name);
}

void clean_up_orphan_agents(const Folders& folders, const AppConfig& config, platform::ProcessTable* processes) {
  auto folder = tunnel_config_folder(folders);
  if (!folder) return;
  // Trailing separators are dropped below so that adding one separator in names_config_folder
  // gives exactly "<folder>/"; size > 1 keeps a root "/" as it is.
  std::string needle = folder->string();
  while (needle.size() > 1 && needle.back() == static_cast<char>(std::filesystem::path::preferred_separator)) needle.pop_back();
  if (needle.empty()) return;

  if (!processes) {
    log::frpc()->warn("[frpc] 启动自愈：进程表不可用（跳过清理）");
    return;
  }
  auto listed = processes->list();
  if (!listed) {
    log::frpc()->warn("[frpc] 启动自愈：读取进程表失败（跳过清理）：{}", listed.error());
    return;
  }
  const std::string agent_name = agent_file_name(config);
  const int self = processes->self_pid();
  for (const auto& process : *listed) {
    if (!is_leftover_agent(process, needle, agent_name, self)) continue;
    // A process that ended in between cannot be killed; that is fine.
    if (processes->kill(process.pid)) log::frpc()->info("[frpc] 启动自愈：已结束残留 frpc 进程 pid={}", process.pid);
  }
  log::frpc()->info("[frpc] 启动自愈：已扫描并清理上一轮残留的 frpc 孤儿进程（如有）");
}

}  // namespace nv::frpc
