/*
 * Reads a bounded prefix of a file with C stdio. It then parses that text through read_json and
 * renames a file that fails the parse to "<name>.broken", logging one warning.
 */
#include "base/json_file.h"

#include <cstdio>
#include <system_error>

namespace nv {
namespace fs = std::filesystem;

std::optional<std::string> read_file_prefix(const fs::path& path, std::size_t max_bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buf[4096];
  std::size_t n = 0;
  while (text.size() <= max_bytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return text;
}

std::optional<Json> read_json_file(const fs::path& path, const JsonSource& source, spdlog::logger& log,
                                   std::string_view log_prefix) {
  auto text = read_file_prefix(path, source.max_bytes);
  if (!text) return std::nullopt;
  auto read = read_json(*text, source);
  if (read) return std::move(*read);
  // The new name sits beside the original, so the rename stays within one folder.
  const fs::path aside = path.string() + ".broken";
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec)
    log.warn("{}{} 已损坏（{}），按缺失处理；无法移到 {}：{}", log_prefix, path.string(), read.error(), aside.string(),
             ec.message());
  else
    log.warn("{}{} 已损坏（{}），按缺失处理，原文件已移到 {}", log_prefix, path.string(), read.error(), aside.string());
  return std::nullopt;
}

}  // namespace nv
