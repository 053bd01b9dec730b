#include "app/folders.h"

#include <cstdlib>
#include <system_error>

#include "update/installation.h"

namespace nv {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_from(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  // Relative values are invalid by the XDG rules and are ignored like empty ones.
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> xdg_home(const EnvLookup& env, std::string_view variable, const char* below_home) {
  if (auto set = absolute_from(env, variable)) return set;
  if (auto home = absolute_from(env, "HOME")) return *home / below_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> config_home(const EnvLookup& env) { return xdg_home(env, "XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> data_home(const EnvLookup& env) { return xdg_home(env, "XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> cache_home(const EnvLookup& env) { return xdg_home(env, "XDG_CACHE_HOME", ".cache"); }

Folders resolve_folders(const std::string& identifier, const EnvLookup& env) {
  Folders folders;
  if (auto config = config_home(env)) folders.config = *config / identifier;
  if (auto data = data_home(env)) {
    folders.data = *data / identifier;
    folders.app_logs = *folders.data / "logs";
  }
  return folders;
}

std::optional<fs::path> executable_path() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

AppConfig make_app_config(const EnvLookup& env) {
  AppConfig config;
  if (auto exe = executable_path()) {
    config.agent_path = exe->parent_path() / "frpc";
    // An installed package names its own version; it is signed with the package.
    if (auto installed = update::installed_version(exe->parent_path())) config.version = *installed;
  }
#ifdef NV_PROFILE_DEV
  if (auto explicit_ca = env("NV_DEV_CA"); explicit_ca && !explicit_ca->empty())
    config.dev_ca_file = fs::path(*explicit_ca);
  else if (auto cache = cache_home(env))
    config.dev_ca_file = *cache / "norvane-devservice" / "certs" / "ca.pem";
#else
  (void)env;
#endif
  return config;
}

}  // namespace nv
