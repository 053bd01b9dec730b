#include "auth/logout.h"

#include <filesystem>
#include <system_error>

#include "app/core.h"
#include "base/log.h"
#include "base/remove_tree.h"
#include "auth/session_store.h"
#include "frpc/lifecycle.h"

namespace nv::auth {
namespace {

// The configurations hold the agent's service credentials: one entry that cannot
// go must not keep the others. What stays is logged and the sign-out goes on.
void remove_folder(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return;
  for (const auto& failure : remove_tree(*folder))
    log::frpc()->warn("[frpc] 登出清理：无法删除 {}：{}", failure.path.string(), failure.reason);
}

}  // namespace

void logout_cleanup(Core& core) {
  frpc::stop_all_agents_for_logout(core);
  std::optional<std::filesystem::path> tunnel_configs;
  if (core.folders.config) tunnel_configs = *core.folders.config / "frpc";
  remove_folder(tunnel_configs);
  remove_folder(core.folders.tunnel_logs());
  log::frpc()->info("[frpc] 登出清理：已停止全部隧道并删除配置 + 日志目录");
}

Status logout(Core& core) {
  if (auto cleared = clear_session(core); !cleared) return cleared;
  logout_cleanup(core);
  return ok_status();
}

}  // namespace nv::auth
