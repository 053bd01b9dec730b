#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "app/json.h"
#include "app/json_file.h"
#include "app/prefs.h"
#include "app/result.h"

namespace nv {

struct Core;

inline constexpr const char* kNoConfigFolder = "无法定位配置目录";
// Two members; the room is for hand edits and for members of later versions.
inline constexpr JsonSource kPrefsJson{kFileContent, 64u << 10, 16};

// prefs.json in the configuration folder; nullopt when the folder is unknown.
std::optional<std::filesystem::path> prefs_path(const Folders& folders);

// Lenient: any member order, unknown members skipped, missing ones default.
// nullopt when the value is not an object with members of the right types.
std::optional<AppPrefs> prefs_from_json(const Json& doc);
// The same for text, read within kPrefsJson; nullopt when it cannot be read.
std::optional<AppPrefs> parse_prefs(std::string_view text);

// The written form: hideOnStart then closeAction, two-space indent, no final newline.
std::string format_prefs(const AppPrefs& prefs);
Json prefs_to_json(const AppPrefs& prefs);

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
