/*
 * Keeps each tunnel's run log as tab-separated records (time, level, message) in a plain file and
 * reads back the last records. Once the file reaches kRunLogRotateBytes, it is rotated into an
 * older file. Writers format all records first, then under one process-wide mutex they rotate and
 * append the records whole, cutting back any partial write. store_log_lines and record_log_line
 * stamp entries with the wall clock and write them; note_run_log_health then logs only the switch
 * between failing and working per tunnel and run. record_log_line also sends the entry to the
 * console. Reading refuses links and non-regular files, skips unfinished or non-UTF-8 data, and
 * parses each line leniently.
 */
#include "frpc/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "base/events.h"
#include "base/log.h"
#include "frpc/files.h"

namespace nv::frpc {
namespace {

namespace fs = std::filesystem;

// A message "a\tb" at level "ERR" gives "<t>\tERR\ta\tb\n": tabs in the message are kept, since
// parse_log_record splits only at the first two tabs.
std::string format_record(const LogEntry& entry) {
  std::string line = std::to_string(entry.t);
  line += '\t';
  // A tab or line break in the level, or a line break in the message, would split the record.
  for (char c : entry.lv) line += (c == '\t' || c == '\n') ? ' ' : c;
  line += '\t';
  for (char c : entry.m) line += (c == '\n') ? ' ' : c;
  line += '\n';
  return line;
}

void rotate_if_full(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size < kRunLogRotateBytes) return;
  // On POSIX the rename replaces any earlier older file, so at most the current and one older file
  // remain.
  fs::rename(path, older_log_path(path), ec);  // a failed rename only means a longer file
}

std::string errno_text(int err) { return std::generic_category().message(err); }

// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Run logs are plain files. A FIFO or device in their place must not block
// (O_NONBLOCK) and a link must not lead elsewhere (O_NOFOLLOW); both are refused.
Status open_regular(const fs::path& path, int flags, Fd& out, struct stat& st) {
  // O_CLOEXEC keeps the descriptor from being inherited across exec by processes started later.
  out.fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (out.fd < 0) return fail(errno_text(errno));
  if (::fstat(out.fd, &st) != 0) return fail(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("不是普通文件");
  return ok_status();
}

// Appends from the agent's watcher and from supervisor notices meet here; the
// size taken before a write must still be the file's end when it is restored.
std::mutex& append_mutex() {
  static std::mutex m;
  return m;
}

// All or nothing: a record cut short by a full disk is taken back, so the next
// one never continues it.
Status append_whole(const fs::path& path, const std::string& data) {
  Fd file{-1};
  struct stat st {};
  // st.st_size, taken right after opening, is the length to cut back to; it is still the file's
  // end only because every append holds append_mutex.
  if (auto opened = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, file, st); !opened) return opened;
  std::size_t done = 0;
  int err = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(file.fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that returns zero bytes sets no errno, so it is reported as EIO and err is never 0
      // on failure.
      err = n < 0 ? errno : EIO;
      break;
    }
  }
  if (done == data.size()) return ok_status();
  // Only when some bytes landed is the file cut back to its length at open; with none written
  // there is nothing to take back.
  if (done > 0 && ::ftruncate(file.fd, st.st_size) != 0)
    return fail(errno_text(err) + "；无法撤回写了一半的记录：" + errno_text(errno));
  return fail(errno_text(err));
}

std::string read_whole(const fs::path& path) {
  Fd file{-1};
  struct stat st {};
  // A failed open, a non-regular file or a read error all give an empty string, which
  // collect_lines treats as no records.
  if (!open_regular(path, O_RDONLY, file, st)) return {};
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n > 0) data.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else if (n < 0) return {};
    else break;
  }
  return data;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  while (i < n) {
    // Agent output is mostly ASCII: skip it eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      // A byte with its high bit set stops the fast path, and the bytes from there are checked one
      // at a time below.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the data is invalid.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Refuses overlong forms, code points above U+10FFFF and UTF-16 surrogates; for example, the
    // two bytes C0 80 decode to 0 with len 2 and count as overlong.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Complete records of one file. A last line without its "\n" is a record being
// appended right now; it is left out (it reaches the UI as an event anyway).
void collect_lines(std::string_view data, std::vector<std::string_view>& lines) {
  const auto last_break = data.rfind('\n');
  // Data without any line break has no complete record.
  if (last_break == std::string_view::npos) return;
  data = data.substr(0, last_break + 1);
  // One invalid sequence anywhere discards every record of this file, not just the bad line.
  if (!valid_utf8(data)) return;
  std::size_t start = 0;
  while (start < data.size()) {
    const std::size_t end = data.find('\n', start);
    std::string_view line = data.substr(start, end - start);
    // A record ending in CRLF loses its "\r".
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
}

std::optional<std::int64_t> parse_time(std::string_view text) {
  // Allows a leading "+", which from_chars does not accept; "+-5" is refused, while "-5" parses as
  // a negative time.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters, as in "12x", make it no time at all.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Json to_json(const LogEntry& entry) { return Json{{"t", entry.t}, {"lv", entry.lv}, {"m", entry.m}}; }

Status append_run_log(const Folders& folders, const std::string& tunnel_id, const LogEntry& entry) noexcept {
  return append_run_log(folders, tunnel_id, std::span<const LogEntry>(&entry, 1));
}

Status append_run_log(const Folders& folders, const std::string& tunnel_id, std::span<const LogEntry> entries) noexcept {
  try {
    // An empty batch touches no file and succeeds.
    if (entries.empty()) return ok_status();
    auto path = tunnel_log_path(folders, tunnel_id);
    if (!path) return fail(path.error());
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fail(ec.message());
    std::string records;
    for (const auto& entry : entries) records += format_record(entry);
    // Records are formatted before locking, so the lock covers only rotation and the write;
    // rotating under the lock keeps two writers from both renaming.
    std::lock_guard lock(append_mutex());
    rotate_if_full(*path);
    return append_whole(*path, records);
  } catch (...) {
    // Out of memory at worst; the lines are lost, the agent's watcher goes on.
    return fail("内存不足");
  }
}

namespace {

// Says in the application log when a tunnel's run-log writes start failing and
// when they work again: once each per tunnel and run, not once per line.
void note_run_log_health(FrpcRegistry& registry, const std::string& tunnel_id, const Status& written) {
  // The run is the tunnel's current generation, or 0 for a tunnel with no record.
  const std::uint64_t run = registry.agents.with([&](const AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    return it == agents.end() ? std::uint64_t{0} : it->second.generation;
  });
  enum class Change { None, Failing, Working };
  const Change change = registry.run_log_health.with([&](std::map<std::string, RunLogHealth>& health) {
    auto it = health.find(tunnel_id);
    if (written) {
      // Success is logged only when it follows a recorded failure.
      if (it == health.end() || !it->second.failing) return Change::None;
      it->second = {run, false};
      return Change::Working;
    }
    // A failure already reported in this run stays quiet; a failure in a new generation is
    // reported again.
    if (it != health.end() && it->second.failing && it->second.run == run) return Change::None;
    health[tunnel_id] = {run, true};
    return Change::Failing;
  });
  if (change == Change::Failing)
    nv::log::frpc()->warn("[frpc] 隧道 {} 的运行日志无法写入，日志仍会显示但不会保存：{}", tunnel_id, written.error());
  else if (change == Change::Working)
    nv::log::frpc()->info("[frpc] 隧道 {} 的运行日志恢复写入", tunnel_id);
}

}  // namespace

std::vector<LogEntry> store_log_lines(Supervision s, const std::string& tunnel_id,
                                      std::span<const std::pair<std::string, std::string>> lines) noexcept {
  try {
    std::vector<LogEntry> entries;
    entries.reserve(lines.size());
    // Every entry of one batch carries the same timestamp.
    const std::int64_t now = now_ms();
    for (const auto& [lv, m] : lines) entries.push_back({now, lv, m});
    const Status written = append_run_log(s.folders, tunnel_id, entries);
    note_run_log_health(s.registry, tunnel_id, written);
    // The entries are returned even when the write failed; only an exception makes the result
    // empty.
    return entries;
  } catch (...) {
    return {};
  }
}

void send_log_record(Supervision s, const std::string& tunnel_id, const LogEntry& entry) noexcept {
  try {
    // Any exception from sending is swallowed so that nothing escapes this noexcept function.
    send_console_event(s.events, kLogEvent, to_json(LogEvent{tunnel_id, entry.t, entry.lv, entry.m}));
  } catch (...) {
  }
}

LogEntry record_log_line(Supervision s, const std::string& tunnel_id, std::string_view lv, std::string_view m) noexcept {
  try {
    LogEntry entry{now_ms(), std::string(lv), std::string(m)};
    const Status written = append_run_log(s.folders, tunnel_id, entry);
    // The entry reaches the console whether or not the file write worked.
    send_log_record(s, tunnel_id, entry);
    note_run_log_health(s.registry, tunnel_id, written);
    return entry;
  } catch (...) {
    return {};
  }
}

// No limit gives kTailDefault, zero or a negative limit gives 0, and a larger limit is capped at
// kTailMax.
std::size_t tail_count(std::optional<long long> limit) {
  if (!limit) return kTailDefault;
  if (*limit <= 0) return 0;
  return static_cast<std::size_t>(std::min<long long>(*limit, static_cast<long long>(kTailMax)));
}

LogEntry parse_log_record(std::string_view line) {
  const auto first = line.find('\t');
  // A line with no tab is a bare message, given time 0 and level INFO.
  if (first == std::string_view::npos) return {0, "INFO", std::string(line)};
  const auto second = line.find('\t', first + 1);
  if (second != std::string_view::npos) {
    // Only with two tabs and a number before the first tab is the line read as time, level and
    // message; otherwise the text before the first tab is the level and the time is 0, so
    // "WARN\tx" gives {0, "WARN", "x"}.
    if (auto t = parse_time(line.substr(0, first)))
      return {*t, std::string(line.substr(first + 1, second - first - 1)), std::string(line.substr(second + 1))};
  }
  return {0, std::string(line.substr(0, first)), std::string(line.substr(first + 1))};
}

std::vector<LogEntry> tail_run_log(const Folders& folders, const std::string& tunnel_id, std::size_t count) {
  if (count == 0) return {};
  auto path = tunnel_log_path(folders, tunnel_id);
  if (!path) return {};
  // The older file is collected first, so the lines run from oldest to newest; the views in lines
  // point into older and current, which outlive the loop that copies them.
  const std::string older = read_whole(older_log_path(*path));
  const std::string current = read_whole(*path);
  std::vector<std::string_view> lines;
  collect_lines(older, lines);
  collect_lines(current, lines);
  const std::size_t from = lines.size() > count ? lines.size() - count : 0;
  std::vector<LogEntry> entries;
  entries.reserve(lines.size() - from);
  for (std::size_t i = from; i < lines.size(); ++i) entries.push_back(parse_log_record(lines[i]));
  return entries;
}

std::uintmax_t run_log_size(const Folders& folders, const std::string& tunnel_id) {
  auto path = tunnel_log_path(folders, tunnel_id);
  if (!path) return 0;
  std::uintmax_t total = 0;
  for (const auto& file : {*path, older_log_path(*path)}) {
    std::error_code ec;
    // symlink_status keeps a link in a log file's place from being counted, as open_regular
    // refuses it too.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) continue;
    const auto size = fs::file_size(file, ec);
    if (!ec) total += size;
  }
  return total;
}

Status clear_run_log(const Folders& folders, const std::string& tunnel_id) {
  auto path = tunnel_log_path(folders, tunnel_id);
  if (!path) return fail(path.error());
  std::error_code ec;
  // Removal errors are ignored and a missing file counts as cleared; the call fails only when the
  // path cannot be formed.
  fs::remove(older_log_path(*path), ec);
  fs::remove(*path, ec);
  return ok_status();
}

}  // namespace nv::frpc
