/*
 * Measures, clears and opens the tunnel and app log folders. Every filesystem call uses an
 * error_code overload, so failures skip entries instead of throwing. Sizes and deletions stay
 * within regular files and real directories, never following links.
 */
#include "app/log_housekeeping.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "app/core.h"

namespace nv {
namespace fs = std::filesystem;

namespace {

bool is_plain_file(const fs::directory_entry& entry) {
  std::error_code ec;
  // symlink_status keeps a link to a file from counting; a status error yields a non-regular type,
  // which gives false.
  return entry.symlink_status(ec).type() == fs::file_type::regular;
}

bool is_log_file_name(const fs::path& file) {
  const std::string name = file.filename().string();
  constexpr std::string_view suffix = ".log";
  // "app.log" and ".log" match, and "app.log.1" does not.
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Regular "*.log" files directly in the folder, links and sub-folders left out.
std::vector<fs::path> app_log_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // Iteration stops at the first error, and the entries after it are skipped.
  for (; !ec && it != end; it.increment(ec))
    if (is_plain_file(*it) && is_log_file_name(it->path())) files.push_back(it->path());
  return files;
}

// Removes what it can; one entry that will not go does not stop the rest.
void remove_tree_best_effort(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // Recurses only into real directories; a link is removed as an entry, not followed.
    if (it->symlink_status(type_ec).type() == fs::file_type::directory) remove_tree_best_effort(it->path());
    std::error_code ignored;
    // Runs after the recursion so a sub-folder is already empty when its removal is tried.
    fs::remove(it->path(), ignored);
  }
  std::error_code ignored;
  fs::remove(folder, ignored);
}

}  // namespace

std::uintmax_t dir_size(const fs::path& folder) {
  std::uintmax_t total = 0;
  std::error_code ec;
  // Permission-denied folders are skipped, and directory links are not followed by default.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!is_plain_file(*it)) continue;
    std::error_code size_ec;
    const auto size = it->file_size(size_ec);
    // A file whose size cannot be read adds 0.
    if (!size_ec) total += size;
  }
  return total;
}

LogUsage log_usage(const Folders& folders) {
  LogUsage usage;
  if (auto tunnels = folders.tunnel_logs()) usage.tunnels = dir_size(*tunnels);
  if (folders.app_logs)
    for (const auto& file : app_log_files(*folders.app_logs)) {
      std::error_code ec;
      const auto size = fs::file_size(file, ec);
      if (!ec) usage.app += size;
    }
  return usage;
}

void clear_logs(const Folders& folders) {
  if (auto tunnels = folders.tunnel_logs()) remove_tree_best_effort(*tunnels);
}

Status clear_app_logs(const Folders& folders) {
  if (!folders.app_logs) return fail(kNoLogFolder);
  for (const auto& file : app_log_files(*folders.app_logs)) {
    // Truncating empties the file even while the log facility holds it open.
    std::ofstream emptied(file, std::ios::out | std::ios::trunc | std::ios::binary);
    // Only a file that cannot be opened for truncation is deleted.
    if (emptied) continue;
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  return ok_status();
}

Status open_log_folder(Core& core, const std::optional<fs::path>& folder) {
  if (!folder) return fail(kNoLogFolder);
  std::error_code ignored;
  // A creation error is ignored; the opener then reports any failure.
  fs::create_directories(*folder, ignored);
  if (!core.platform.opener) return fail("无法打开文件夹：没有可用的文件管理器");
  return core.platform.opener->open_folder(*folder);
}

}  // namespace nv
