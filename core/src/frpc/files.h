#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/config.h"
#include "base/json.h"
#include "base/result.h"

namespace nv {
class EventSink;
}

namespace nv::frpc {

inline constexpr const char* kConsoleWindow = "console";
inline constexpr const char* kStatusEvent = "frpc://status";
inline constexpr const char* kProxiesEvent = "frpc://proxies";
inline constexpr const char* kLogEvent = "frpc://log";

// Only this stem names a tunnel's files, so any identifier the service issues is safe on disk.
std::string tunnel_file_stem(std::string_view tunnel_id);

// The configuration folder's "frpc", or "无法定位配置目录".
Result<std::filesystem::path> tunnel_config_folder(const Folders& folders);
Result<std::filesystem::path> tunnel_config_path(const Folders& folders, std::string_view tunnel_id);
// Creates the folder on demand; one plain write (create or truncate).
Result<std::filesystem::path> write_tunnel_config(const Folders& folders, std::string_view tunnel_id,
                                                  std::string_view text);

// The app log folder's "tunnels", or "无法定位日志目录".
Result<std::filesystem::path> tunnel_log_folder(const Folders& folders);
Result<std::filesystem::path> tunnel_log_path(const Folders& folders, std::string_view tunnel_id);
// The older generation: the log path with ".1" appended.
std::filesystem::path older_log_path(const std::filesystem::path& log_path);

struct StatusEvent {
  std::string tunnel_id;
  std::string status;
  std::optional<std::string> detail;
  std::optional<std::string> cause;
};

struct ProxiesEvent {
  std::string tunnel_id;
  std::map<std::string, bool> proxies;
};

struct LogEvent {
  std::string tunnel_id;
  std::int64_t t = 0;
  std::string lv;
  std::string m;
};

Json to_json(const StatusEvent& e);
Json to_json(const ProxiesEvent& e);
Json to_json(const LogEvent& e);

// Tunnel events go to the console window only; a failed send is ignored.
void send_console_event(EventSink& events, const std::string& name, const Json& payload);

}  // namespace nv::frpc
