#pragma once
#include <QRect>
#include <QString>
#include <filesystem>
#include <map>
#include <optional>

namespace nv::shell {

inline constexpr char kWindowStateFile[] = ".window-state.json";

// Size and position of each window by label; nothing else is remembered.
using WindowStates = std::map<QString, QRect>;

// A missing, unreadable or damaged file (moved aside, as read_json_file
// does), and any entry that is not four whole numbers with a positive size,
// count as absent.
WindowStates load_window_states(const std::filesystem::path& file);

// Written whole through a temporary file, so a crash never leaves half a file.
bool save_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace nv::shell
