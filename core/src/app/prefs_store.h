#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/config.h"
#include "base/json.h"
#include "app/prefs.h"
#include "app/prefs_json.h"
#include "base/result.h"

namespace nv {

struct Core;

inline constexpr const char* kNoConfigFolder = "无法定位配置目录";
// prefs.json in the configuration folder; nullopt when the folder is unknown.
std::optional<std::filesystem::path> prefs_path(const Folders& folders);

// Start-up: fills the prefs state from the file, defaults on any failure; a
// damaged file is moved aside (read_json_file).
AppPrefs load_prefs(Core& core);

// Replaces the whole file; on failure the old content stays. The error is the
// write error's own text.
Status save_prefs(const std::filesystem::path& path, const AppPrefs& prefs);

CommandResult app_prefs_get(Core& core);
// Memory changes first, whatever then happens to the file.
CommandResult app_prefs_set(Core& core, std::optional<bool> hide_on_start, std::optional<std::string> close_action);

}  // namespace nv
