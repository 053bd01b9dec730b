#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/config.h"
#include "base/result.h"

namespace nv {

struct Core;

inline constexpr const char* kNoLogFolder = "无法定位日志目录";

struct LogUsage {
  std::uintmax_t tunnels = 0;
  std::uintmax_t app = 0;
};

// Sum of the regular files below `folder`, links not followed; 0 when missing,
// unreadable entries count 0.
std::uintmax_t dir_size(const std::filesystem::path& folder);

// tunnels: the whole tunnel log folder; app: "*.log" files directly in the app log folder.
LogUsage log_usage(const Folders& folders);

// Deletes the tunnel log folder as far as it can; never fails.
void clear_logs(const Folders& folders);

// Empties each "*.log" directly in the app log folder (deletes it when it cannot be
// opened); fails only when the folder is unknown.
Status clear_app_logs(const Folders& folders);

// Creates the folder if needed and opens it in the file manager.
Status open_log_folder(Core& core, const std::optional<std::filesystem::path>& folder);

}  // namespace nv
