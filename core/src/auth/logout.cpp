#include "auth/logout.h"

#include <filesystem>
#include <system_error>

#include "app/core.h"
#include "app/log.h"
#include "auth/session_store.h"
#include "frpc/lifecycle.h"

namespace nv::auth {
namespace {

void remove_folder(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return;
  std::error_code ignored;  // a missing folder or a file in use must not stop the sign-out
  std::filesystem::remove_all(*folder, ignored);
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
