#pragma once
#include <map>
#include <string>

#include "base/json.h"
#include "base/json_file.h"

namespace nv {

// Size and position of one window; nothing else of a window is remembered.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};
using WindowRects = std::map<std::string, WindowRect>;

// The window-state file: one object of four numbers per window label.
inline constexpr JsonSource kWindowStateJson{kFileContent, 64u << 10, 8};

// Entries that are not four whole numbers within ±100000 with a positive size are skipped.
WindowRects window_rects_from_json(const Json& doc);
Json window_rects_to_json(const WindowRects& rects);

}  // namespace nv
