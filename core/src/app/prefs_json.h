#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/json_file.h"
#include "app/prefs.h"

namespace nv {

// Two members; the room is for hand edits and for members of later versions.
inline constexpr JsonSource kPrefsJson{kFileContent, 64u << 10, 16};

// Lenient: any member order, unknown members skipped, missing ones default.
// nullopt when the value is not an object with members of the right types.
std::optional<AppPrefs> prefs_from_json(const Json& doc);
// The same for text, read within kPrefsJson; nullopt when it cannot be read.
std::optional<AppPrefs> parse_prefs(std::string_view text);

// The written form: hideOnStart then closeAction, two-space indent, no final newline.
std::string format_prefs(const AppPrefs& prefs);
Json prefs_to_json(const AppPrefs& prefs);

}  // namespace nv
