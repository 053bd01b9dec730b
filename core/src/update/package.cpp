/*
 * Unpacks a gzip'd tar package into a new staging folder with libarchive and reads the version
 * file of an unpacked tree. Each entry's path and link target go through entry_problem, which uses
 * clean_parts and link_stays_inside to refuse absolute paths, ".." parts, special files and links
 * that lead out. An accepted entry is then rewritten to an absolute path under the canonical
 * staging folder and handed to libarchive's disk writer. Any failure removes the whole staging
 * folder through give_up.
 */
#include "update/package.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace nv::update {
namespace fs = std::filesystem;
namespace {

// Splits on "/" and drops "." parts; false when a part is "..".
bool clean_parts(std::string_view path, std::vector<std::string_view>& parts) {
  // Example: "a/./b//c" gives {a,b,c}; "a/../b" returns false at the "..", leaving `parts` partly
  // filled.
  while (!path.empty()) {
    const auto at = path.find('/');
    const std::string_view part = path.substr(0, at);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    if (at == std::string_view::npos) break;
    path.remove_prefix(at + 1);
  }
  return true;
}

// Whether a relative link target, read from the link's own folder, stays inside the package.
bool link_stays_inside(std::string_view link_path, std::string_view target) {
  // Starts from the link's folder and lets each ".." climb one level, but never above the root.
  // Example: link "bin/tool" with target "../lib/x" starts at {bin}, pops to {}, then pushes lib
  // and x, so it stays inside; "../../x" would climb above the root and is refused.
  std::vector<std::string_view> where;
  // The result is ignored because entry_problem has already refused a link path containing ".."
  // before calling this.
  clean_parts(link_path, where);
  if (!where.empty()) where.pop_back();
  while (!target.empty()) {
    const auto at = target.find('/');
    const std::string_view part = target.substr(0, at);
    if (part == "..") {
      if (where.empty()) return false;
      where.pop_back();
    } else if (!part.empty() && part != ".") {
      where.push_back(part);
    }
    if (at == std::string_view::npos) break;
    target.remove_prefix(at + 1);
  }
  return true;
}

// Deleters let unique_ptr free the reader and the writer on every early return.
struct ArchiveReader {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive may give no error text, in which case a fixed message is used.
std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "未知错误";
}

}  // namespace

std::string entry_problem(std::string_view path, bool is_symlink, std::string_view link_target, bool is_hardlink,
                          bool is_special_file) {
  const std::string shown(path);
  if (path.empty()) return "含有空路径";
  if (path.front() == '/') return "含有绝对路径 " + shown;
  std::vector<std::string_view> parts;
  if (!clean_parts(path, parts)) return "含有“..”路径 " + shown;
  // A path made only of "." parts or slashes, such as "./", names the package root itself and is
  // let through.
  if (parts.empty()) return {};
  if (is_special_file) return "含有设备或特殊文件 " + shown;
  // A hard-link target names another entry by its package path, so it only has to be relative and
  // free of ".."; it is not read from the link's folder.
  if (is_hardlink) {
    std::vector<std::string_view> target_parts;
    if (link_target.empty() || link_target.front() == '/' || !clean_parts(link_target, target_parts))
      return "含有指向包外的链接 " + shown;
  }
  // A symbolic-link target, unlike a hard-link one, is read from the link's own folder.
  if (is_symlink && (link_target.empty() || link_target.front() == '/' || !link_stays_inside(path, link_target)))
    return "含有指向包外的链接 " + shown;
  return {};
}

Status unpack_package(const fs::path& archive_path, const fs::path& staging_path) {
  std::error_code ec;
  // Because an existing folder is refused, remove_all on failure only deletes what this call
  // created, and no old files mix into the new tree.
  if (fs::exists(staging_path, ec)) return fail("暂存目录已存在");
  if (!fs::create_directories(staging_path, ec) || ec) return fail("无法创建暂存目录：" + ec.message());
  // Entries are written by absolute path below a prefix without links, so the
  // refusal to write through a link applies inside the package alone.
  const fs::path staging = fs::canonical(staging_path, ec);
  if (ec) return fail("无法创建暂存目录：" + ec.message());
  // Every refusal after this point removes the staging folder and everything written into it.
  auto give_up = [&](std::string text) -> Status {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return fail(std::move(text));
  };

  std::unique_ptr<archive, ArchiveReader> in(archive_read_new());
  // Only the gzip filter and the tar format are enabled, so any other archive kind fails at open
  // or at the first header.
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
    return give_up("无法打开更新包：" + archive_text(in.get()));

  std::unique_ptr<archive, ArchiveWriter> out(archive_write_disk_new());
  // Second line of defence behind the entry checks: libarchive refuses the same things itself.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  std::uint64_t total = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return give_up("更新包已损坏：" + archive_text(in.get()));
    const char* name = archive_entry_pathname(entry);
    const std::string path = name ? name : "";
    const mode_t type = archive_entry_filetype(entry);
    const char* hard = archive_entry_hardlink(entry);
    const char* sym = archive_entry_symlink(entry);
    // An entry with a hard-link target is never counted as special, whatever its type; every other
    // entry must be a file, a folder or a symbolic link.
    const bool special = type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK && !hard;
    const std::string problem =
        entry_problem(path, type == AE_IFLNK, type == AE_IFLNK ? (sym ? sym : "") : (hard ? hard : ""), hard != nullptr, special);
    if (!problem.empty()) return give_up("更新包" + problem);

    // Sizes from the headers are summed before anything is written, with a negative size counted
    // as zero; the limit is 2 << 30 bytes, which is 2 GiB.
    total += static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
    if (total > kMaxUnpackedBytes) return give_up("更新包解压后过大");

    // Writing by absolute path under the canonical staging folder keeps every entry below it.
    archive_entry_set_pathname(entry, (staging / path).c_str());
    // Hard-link targets are package paths too, so they are rewritten the same way.
    if (hard) archive_entry_set_hardlink(entry, (staging / hard).c_str());
    // No set-user-id or set-group-id bits from a download.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return give_up("无法解压更新包：" + archive_text(out.get()));
    // Entries without data, such as folders and links, skip the block loop; each block is written
    // at the offset the archive gives it.
    if (archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int rb = archive_read_data_block(in.get(), &block, &size, &offset);
        if (rb == ARCHIVE_EOF) break;
        if (rb != ARCHIVE_OK) return give_up("更新包已损坏：" + archive_text(in.get()));
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
          return give_up("无法解压更新包：" + archive_text(out.get()));
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return give_up("无法解压更新包：" + archive_text(out.get()));
  }
  // Closing the writer also carries out work that libarchive defers, such as setting folder times
  // and permissions, so a failure here also counts.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return give_up("无法解压更新包：" + archive_text(out.get()));
  return ok_status();
}

// Only the first line counts: trailing CR, spaces and tabs are dropped, leading ones are kept, and
// a missing file and an empty line give separate errors.
Result<std::string> package_version(const fs::path& unpacked) {
  std::ifstream in(unpacked / kVersionFile);
  if (!in) return fail("更新包缺少版本文件");
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  if (line.empty()) return fail("更新包的版本文件为空");
  return line;
}

}  // namespace nv::update
