#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/json.h"
#include "base/result.h"
#include "frpc/supervision.h"

namespace nv::frpc {

// One record of a tunnel's run log: a line "t\tlv\tm\n" on disk, an entry of
// `frpc_log_tail`, and the body of "frpc://log".
struct LogEntry {
  std::int64_t t = 0;  // milliseconds since the Unix epoch; 0 when unknown
  std::string lv;
  std::string m;
  bool operator==(const LogEntry&) const = default;
};

Json to_json(const LogEntry& entry);  // {"t", "lv", "m"} in that order

// A current file of this size or more moves to ".1" before the next append.
inline constexpr std::uintmax_t kRunLogRotateBytes = 1'000'000;
inline constexpr std::size_t kTailDefault = 500;
inline constexpr std::size_t kTailMax = 2000;

// Appends one record (rotating first when the file is full). Opens, writes and
// closes each time. All or nothing: a refused or cut-short write leaves the file
// as it was and answers the reason. Anything but a regular file at the path is
// refused without blocking. Never throws.
Status append_run_log(const Folders& folders, const std::string& tunnel_id, const LogEntry& entry) noexcept;
// The same for several records in one write: all of them or none.
Status append_run_log(const Folders& folders, const std::string& tunnel_id, std::span<const LogEntry> entries) noexcept;

// For every agent output line and every supervisor notice: stamps the record
// with the current time, appends it, and sends "frpc://log" to the console
// window, also when the disk refused the record. The application log says when
// a tunnel's writes start failing and when they work again, once each per run.
// Never throws; returns the record as sent.
LogEntry record_log_line(Supervision s, const std::string& tunnel_id, std::string_view lv, std::string_view m) noexcept;

// The lines ({level, text}) of one read of the agent's output: stamped with the current
// time and appended in one write, with the same health notes as above. The caller sends
// each record with send_log_record, in its own order with the line's other events.
std::vector<LogEntry> store_log_lines(Supervision s, const std::string& tunnel_id,
                                      std::span<const std::pair<std::string, std::string>> lines) noexcept;
void send_log_record(Supervision s, const std::string& tunnel_id, const LogEntry& entry) noexcept;

// How many records a tail returns for the optional `limit` argument.
std::size_t tail_count(std::optional<long long> limit);

// One line of a run log (without its "\n") as an entry; never fails.
LogEntry parse_log_record(std::string_view line);

// The last `count` records of ".1" then the current file, oldest first. Only
// regular files are read; anything else (a FIFO, a link) counts as empty.
std::vector<LogEntry> tail_run_log(const Folders& folders, const std::string& tunnel_id, std::size_t count);

// Bytes of the current file plus the ".1" file; 0 when nothing can be resolved.
std::uintmax_t run_log_size(const Folders& folders, const std::string& tunnel_id);

// Deletes both files, ignoring what cannot be deleted; fails only when the
// folder cannot be resolved.
Status clear_run_log(const Folders& folders, const std::string& tunnel_id);

}  // namespace nv::frpc
