#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/json_file.h"
#include "base/result.h"

namespace nv::frpc {

// A flat array of tunnel identifiers; 1 MiB holds tens of thousands.
inline constexpr JsonSource kAutostartJson{kFileContent, 1u << 20, 8};

// The configuration folder's "autostart.json", or "无法定位配置目录".
Result<std::filesystem::path> autostart_path(const Folders& folders);

// The identifiers of a list read from the file: empty unless it is exactly an array of strings.
std::vector<std::string> autostart_ids(const Json& doc);

// The tunnels to start when the console opens, in the order they were added.
// A missing, unreadable, damaged or foreign file reads as an empty list; a
// damaged one is moved aside (read_json_file).
std::vector<std::string> read_autostart_list(const Folders& folders);

// Adds the tunnel at the end (once) or removes every occurrence of it. Writes
// only when the list changed; the error text when the file cannot be written.
Status set_autostart(const Folders& folders, const std::string& tunnel_id, bool on);

}  // namespace nv::frpc
