#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace nv::diagnostics {

inline constexpr const char* kProgressEvent = "diagnostics://progress";
// Each log enters the bundle with at most its last this many bytes.
inline constexpr std::uintmax_t kLogTailBytes = 2u << 20;

// One file of the bundle, its path inside the archive and its text.
struct BundleEntry {
  std::string name;
  std::string text;
};

// What goes into a bundle. Folders that could not be resolved are left out; the
// JSON parts are gathered by the caller from the running program.
struct BundleSources {
  std::optional<std::filesystem::path> app_log_folder;     // *.log directly in it
  std::optional<std::filesystem::path> tunnel_log_folder;  // <stem>.log and <stem>.log.1
  std::optional<std::filesystem::path> tunnel_config_folder;  // <stem>.toml
  // Values that must never appear (the secret key); the configurations add theirs.
  std::vector<std::string> secrets;
  Json prefs;
  Json versions;
  Json agent;
  Json tunnels;
};

// A stage of an export, in the words the page shows, and how far it has come.
struct BundleProgress {
  std::string stage;
  int percent = 0;
};
using ProgressFn = std::function<void(const BundleProgress&)>;

Json to_json(const BundleProgress& progress);

// The last `limit` bytes of the files read one after the other, starting at a line.
// Only regular files are read; a missing one counts as empty.
std::string read_tail(const std::vector<std::filesystem::path>& files, std::uintmax_t limit);

// Every entry of the bundle, each already masked with every known credential.
std::vector<BundleEntry> collect_bundle(const BundleSources& sources, const ProgressFn& progress);

// Writes a .zip at `target`, through a temporary file beside it that is renamed
// at the end; on any failure nothing is left behind and the error reads as the
// page shows it ("导出诊断包失败：磁盘空间不足").
Status write_bundle(const std::filesystem::path& target, const std::vector<BundleEntry>& entries,
                    const ProgressFn& progress);

// The display text of a failed write, by its errno.
std::string write_error_text(int error);

}  // namespace nv::diagnostics
