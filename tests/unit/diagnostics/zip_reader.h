#pragma once
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <map>
#include <string>

namespace nv::testing {

// Every entry of a zip file, by name; empty when it cannot be read.
inline std::map<std::string, std::string> read_zip(const std::filesystem::path& file) {
  std::map<std::string, std::string> entries;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, file.c_str(), 10240) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
      std::string text;
      char buffer[8192];
      for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
      entries[archive_entry_pathname(entry)] = text;
    }
  }
  archive_read_free(a);
  return entries;
}

}  // namespace nv::testing
