/*
 * Builds the per-user folder set and the application configuration from environment lookups and
 * platform queries, leaving a field at its default whenever its source is unknown or invalid.
 */
#include "app/folders.h"

#include <charconv>

#include "update/installation.h"

namespace nv {
namespace fs = std::filesystem;

Folders resolve_folders(const std::string& identifier, const EnvLookup& env) {
  const auto roots = platform::user_roots(env);
  Folders folders;
  // A missing root leaves that folder unset.
  if (roots.settings) folders.config = *roots.settings / identifier;
  if (roots.data) {
    folders.data = *roots.data / identifier;
    // The app log folder exists only when the data root is known.
    folders.app_logs = *folders.data / "logs";
  }
  if (roots.cache) folders.cache = *roots.cache / identifier;
  return folders;
}

namespace {

// Whole seconds from 1 to a day; anything else leaves the default.
std::optional<std::chrono::seconds> seconds_setting(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  long long seconds = 0;
  const char* end = value->data() + value->size();
  const auto [at, error] = std::from_chars(value->data(), end, seconds);
  // "30" gives 30 s; "0", "90000", "30s" and "" give nullopt, because at != end rejects trailing
  // text.
  if (error != std::errc() || at != end || seconds < 1 || seconds > 86400) return std::nullopt;
  return std::chrono::seconds(seconds);
}

}  // namespace

AppConfig make_app_config(const EnvLookup& env) {
  AppConfig config;
  // An unset or invalid value keeps AppConfig's default.
  if (auto timeout = seconds_setting(env("NV_NODE_SESSION_TIMEOUT_SECONDS"))) config.node_session_timeout = *timeout;
  // Without an executable path, agent_path and version keep their defaults.
  if (auto exe = platform::executable_path()) {
    config.agent_path = exe->parent_path() / platform::agent_file_name();
    // An installed package names its own version; it is signed with the package.
    if (auto installed = update::installed_version(exe->parent_path())) config.version = *installed;
  }
#ifdef NV_PROFILE_DEV
  // An empty NV_DEV_CA falls back to the cache path.
  if (auto explicit_ca = env("NV_DEV_CA"); explicit_ca && !explicit_ca->empty())
    config.dev_ca_file = fs::path(*explicit_ca);
  else if (auto cache = platform::user_roots(env).cache)
    config.dev_ca_file = *cache / "norvane-devservice" / "certs" / "ca.pem";
#endif
  return config;
}

platform::Platform make_platform() { return platform::make_native_platform(update::stable_program_path); }

}  // namespace nv
