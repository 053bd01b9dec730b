/*
 * Builds a diagnostic zip. collect_bundle gathers tunnel configs, app logs, tunnel run logs and
 * JSON state into named text entries, masking the secrets found in configs plus any it is given.
 * It reports progress from 5 to 75 percent. write_bundle then writes the entries through
 * libarchive into a hidden temporary file in the target folder, covering 75 to 100 percent. It
 * flushes that file to disk and renames it onto the target, so the target only ever holds a
 * complete bundle. read_tail caps every log and config at its last kLogTailBytes.
 */
#include "diagnostics/bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <system_error>

#include "diagnostics/mask.h"

namespace nv::diagnostics {
namespace {

namespace fs = std::filesystem;

// symlink_status does not follow links, so a link to a file is not read. Any error also yields
// false.
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// If the file shrank after its size was taken, gcount trims the text to what was actually read.
std::string read_range(const fs::path& path, std::uintmax_t from, std::uintmax_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(from));
  std::string text(count, '\0');
  in.read(text.data(), static_cast<std::streamsize>(count));
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return text;
}

// Configs also go through read_tail, so an oversize one keeps only its tail.
std::string read_whole(const fs::path& path) { return read_tail({path}, kLogTailBytes); }

// Files directly in `folder` whose names end in `suffix`, sorted by name.
std::vector<fs::path> files_ending_in(const std::optional<fs::path>& folder, std::string_view suffix) {
  // The name must be longer than the suffix, so a file called exactly ".log" is skipped. A listing
  // error ends the scan with what was found so far.
  std::vector<fs::path> found;
  if (!folder) return found;
  std::error_code ec;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > suffix.size() && name.ends_with(suffix) && is_plain_file(it->path())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string json_text(const Json& value) {
  // The replace handler keeps dump from throwing on invalid UTF-8 inside strings.
  return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

struct ArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Removes the temporary file unless told it became the bundle.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    // The temporary file is created in the target's own folder, so the final rename stays on one
    // filesystem.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ >= 0) path_ = pattern;
    else error_ = errno;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    // Any early return from write_bundle lands here and deletes the partial file.
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  int open_error() const { return error_; }
  const fs::path& path() const { return path_; }
  // Flushes to disk and closes; errno of the first failure, or 0.
  int finish() {
    // fsync comes before close and the later rename, so a renamed bundle is already on disk.
    int error = ::fsync(fd_) == 0 ? 0 : errno;
    if (::close(fd_) != 0 && !error) error = errno;
    fd_ = -1;
    return error;
  }
  void keep() { kept_ = true; }

 private:
  int fd_ = -1;
  int error_ = 0;
  fs::path path_;
  bool kept_ = false;
};

int archive_error(archive* a) {
  const int error = archive_errno(a);
  // libarchive may leave no errno set, and EIO stands in then.
  return error > 0 ? error : EIO;
}

}  // namespace

Json to_json(const BundleProgress& progress) { return Json{{"stage", progress.stage}, {"percent", progress.percent}}; }

// Treats the files as one text in the given order and keeps its last `limit` bytes. With sizes 300
// and 500 and a limit of 600, skip is 200. The first file is read from offset 200, giving 100
// bytes, then the second whole, giving 600 bytes before the partial first line is dropped.
std::string read_tail(const std::vector<fs::path>& files, std::uintmax_t limit) {
  std::vector<std::pair<fs::path, std::uintmax_t>> sizes;
  std::uintmax_t total = 0;
  for (const auto& file : files) {
    std::error_code ec;
    const std::uintmax_t size = is_plain_file(file) ? fs::file_size(file, ec) : 0;
    // Missing, empty or non-regular files add nothing and do not count toward the total.
    if (ec || size == 0) continue;
    sizes.emplace_back(file, size);
    total += size;
  }
  std::uintmax_t skip = total > limit ? total - limit : 0;
  const bool cut = skip > 0;
  std::string text;
  for (const auto& [file, size] : sizes) {
    if (skip >= size) {
      skip -= size;
      continue;
    }
    text += read_range(file, skip, size - skip);
    skip = 0;
  }
  // A log cut short starts at its next whole line.
  if (cut) {
    const std::size_t newline = text.find('\n');
    // A cut text with no newline is emptied completely.
    text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
  }
  return text;
}

std::vector<BundleEntry> collect_bundle(const BundleSources& sources, const ProgressFn& progress) {
  auto report = [&](const std::string& stage, int percent) {
    if (progress) progress({stage, percent});
  };
  std::vector<std::string> secrets = sources.secrets;
  std::vector<BundleEntry> entries;

  report("正在收集隧道配置", 5);
  for (const auto& config : files_ending_in(sources.tunnel_config_folder, ".toml")) {
    const std::string text = read_whole(config);
    // Config secrets are collected before any masking, so they are hidden in logs and JSON too.
    for (auto& secret : find_config_secrets(text)) secrets.push_back(std::move(secret.value));
    entries.push_back({"configs/" + config.filename().string(), mask_config(text)});
  }

  report("正在收集应用日志", 15);
  for (const auto& log : files_ending_in(sources.app_log_folder, ".log"))
    entries.push_back({"logs/" + log.filename().string(), read_tail({log}, kLogTailBytes)});

  report("正在收集隧道运行日志", 30);
  // A run log may have only its older generation left (its current file not written yet).
  std::vector<fs::path> run_logs = files_ending_in(sources.tunnel_log_folder, ".log");
  // stem() strips ".1", so "a.log.1" names "a.log". read_tail skips that file when it does not
  // exist.
  for (const auto& older : files_ending_in(sources.tunnel_log_folder, ".log.1"))
    if (auto current = older.parent_path() / older.stem(); !std::count(run_logs.begin(), run_logs.end(), current))
      run_logs.push_back(current);
  // Re-sorted because appended names break the order.
  std::sort(run_logs.begin(), run_logs.end());
  for (const auto& log : run_logs) {
    fs::path older = log;
    older += ".1";
    entries.push_back({"tunnels/" + log.filename().string(), read_tail({older, log}, kLogTailBytes)});
  }

  report("正在整理版本与隧道状态", 45);
  entries.push_back({"versions.json", json_text(sources.versions)});
  entries.push_back({"agent.json", json_text(sources.agent)});
  entries.push_back({"tunnels.json", json_text(sources.tunnels)});
  entries.push_back({"prefs.json", json_text(sources.prefs)});

  for (std::size_t n = 0; n < entries.size(); ++n) {
    // Runs from 50 up to 74. With 8 entries, entry 4 reports 50 + 25*4/8 = 62.
    report("正在隐去密钥与手机号", 50 + static_cast<int>(25 * n / entries.size()));
    // Configs are masked a second time here, now with every collected secret.
    entries[n].text = mask_text(entries[n].text, secrets);
  }
  return entries;
}

std::string write_error_text(int error) {
  const std::string prefix = "导出诊断包失败：";
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return prefix + "磁盘空间不足";
    case EACCES:
    case EPERM:
    case EROFS: return prefix + "没有写入所选文件夹的权限";
    case ENOENT:
    case ENOTDIR: return prefix + "所选文件夹不存在";
    case ENAMETOOLONG: return prefix + "文件名过长";
    // The system's own words stay for whoever reads the report.
    default: return prefix + "无法写入文件（" + std::error_code(error, std::generic_category()).message() + "）";
  }
}

Status write_bundle(const fs::path& target, const std::vector<BundleEntry>& entries, const ProgressFn& progress) {
  // A target ending in a separator has no file name, and this is reported as a missing folder.
  if (target.filename().empty()) return fail(write_error_text(ENOENT));
  TemporaryFile file(target);
  if (file.fd() < 0) return fail(write_error_text(file.open_error()));

  std::unique_ptr<archive, ArchiveFree> zip(archive_write_new());
  if (!zip || archive_write_set_format_zip(zip.get()) != ARCHIVE_OK) return fail(write_error_text(ENOMEM));
  // No padding after the archive: a zip ends where its central directory does.
  archive_write_set_bytes_in_last_block(zip.get(), 1);
  if (archive_write_open_fd(zip.get(), file.fd()) != ARCHIVE_OK) return fail(write_error_text(archive_error(zip.get())));

  const std::time_t now = std::time(nullptr);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const BundleEntry& item = entries[n];
    // Runs from 75 up to 98; 100 is sent only after the rename succeeds.
    if (progress) progress({"正在写入诊断包", 75 + static_cast<int>(24 * n / entries.size())});
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.text.size()));
    archive_entry_set_mtime(entry.get(), now, 0);
    if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK) return fail(write_error_text(archive_error(zip.get())));
    std::size_t written = 0;
    // archive_write_data may accept fewer bytes than offered, so the loop continues until the
    // whole text is written.
    while (written < item.text.size()) {
      const la_ssize_t step = archive_write_data(zip.get(), item.text.data() + written, item.text.size() - written);
      if (step <= 0) return fail(write_error_text(archive_error(zip.get())));
      written += static_cast<std::size_t>(step);
    }
  }
  // Closing writes the zip's central directory; until then the file is not a readable archive.
  if (archive_write_close(zip.get()) != ARCHIVE_OK) return fail(write_error_text(archive_error(zip.get())));
  if (const int error = file.finish()) return fail(write_error_text(error));
  std::error_code ec;
  // On POSIX the rename replaces an existing target in one step.
  fs::rename(file.path(), target, ec);
  if (ec) return fail(write_error_text(ec.value()));
  // Stops the destructor from unlinking the path, which now names the bundle.
  file.keep();
  if (progress) progress({"诊断包已导出", 100});
  return ok_status();
}

}  // namespace nv::diagnostics
