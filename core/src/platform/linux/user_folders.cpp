#include "platform/user_folders.h"

#include <system_error>

namespace nv::platform {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_from(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  // Relative values are invalid by the XDG rules and are ignored like empty ones.
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

// An XDG base folder: the variable when it holds an absolute path, else the default below $HOME.
std::optional<fs::path> xdg_home(const EnvLookup& env, std::string_view variable, const char* below_home) {
  if (auto set = absolute_from(env, variable)) return set;
  if (auto home = absolute_from(env, "HOME")) return *home / below_home;
  return std::nullopt;
}

}  // namespace

UserRoots user_roots(const EnvLookup& env) {
  return UserRoots{xdg_home(env, "XDG_CONFIG_HOME", ".config"), xdg_home(env, "XDG_DATA_HOME", ".local/share"),
                   xdg_home(env, "XDG_CACHE_HOME", ".cache"), absolute_from(env, "XDG_RUNTIME_DIR")};
}

std::optional<fs::path> executable_path() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

std::string platform_name() { return "linux"; }

std::string agent_file_name() { return "frpc"; }

}  // namespace nv::platform
