#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace nv {

// Fixed at build time; read once at start-up.
struct AppConfig {
  std::string product_name = "Norvane";
  std::string version = NV_APP_VERSION;
  std::string identifier = "com.norvane.client";
  // Only https hosts under this domain may be reached (the egress rule).
  std::string service_domain = NV_SERVICE_DOMAIN;
  // The service's API, as the page's build names it (ui/src/lib/profile.ts).
  std::string api_base = NV_API_BASE_URL;
  // Extra trust anchor of the dev profile (the local stand-in's CA); never set in release.
  std::optional<std::filesystem::path> dev_ca_file;
  // The tunnel agent executable, beside the program's own.
  std::filesystem::path agent_path;
  // The agent version this build expects: a build setting; a package's program expects its agent's.
  std::string expected_agent_version = NV_EXPECTED_AGENT_VERSION;
  // The UI toolkit the shell runs on ("Qt 6.4.2"); the shell sets it, "" elsewhere.
  std::string toolkit_version;
  // How long a node keeps the session of an agent it no longer hears from (frps's
  // default heartbeat timeout); NV_NODE_SESSION_TIMEOUT_SECONDS for a test's node.
  std::chrono::seconds node_session_timeout{90};
};

// Per-user folders. A folder that could not be resolved is nullopt.
struct Folders {
  std::optional<std::filesystem::path> config;    // prefs.json, .window-state.json
  std::optional<std::filesystem::path> app_logs;  // Norvane.log; tunnels/ below it
  std::optional<std::filesystem::path> data;      // per-user local data root of the app
  std::optional<std::filesystem::path> cache;     // the web engine's cache

  std::optional<std::filesystem::path> tunnel_logs() const {
    if (!app_logs) return std::nullopt;
    return *app_logs / "tunnels";
  }
};

}  // namespace nv
