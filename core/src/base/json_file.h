#pragma once
#include <filesystem>
#include <optional>
#include <spdlog/logger.h>
#include <string>
#include <string_view>

#include "base/json_reader.h"

namespace nv {

// Up to one byte past `max_bytes` of a file: enough to refuse a huge file without loading it.
// Missing, unreadable or a folder: nullopt (plain C reads, which fail instead of throwing).
std::optional<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t max_bytes);

// The subject of a kept file's refusal text, which the warn line puts beside the file's path.
inline constexpr std::string_view kFileContent = "文件内容";

// Reads a JSON file the program keeps (preferences, the autostart list, window
// positions), at most source.max_bytes of it. A missing or unreadable file is
// nullopt and nothing is said. A damaged one (refused by read_json) is nullopt
// as well, after one warn line naming it, and is moved aside as "<name>.broken"
// so that the next write of the file loses nothing.
std::optional<Json> read_json_file(const std::filesystem::path& path, const JsonSource& source, spdlog::logger& log,
                                   std::string_view log_prefix = {});

}  // namespace nv
