#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/config.h"
#include "base/result.h"

namespace nv::update {

inline constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxManifestBytes = 1ull << 20;

struct DownloadLimits {
  std::uint64_t max_bytes = kMaxPackageBytes;
  long connect_timeout_ms = 15000;
  long total_timeout_ms = 30 * 60 * 1000;
  long stall_seconds = 30;  // fails when under one byte a second for this long
  int max_redirects = 5;
};

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> total)> started;
  std::function<void(std::uint64_t chunk)> progress;
};

// https to the service's own domain only, redirects included; the dev CA only
// in the dev profile. The body goes to `sink`; the status must be 200.
Status download(const AppConfig& config, const std::string& url, const DownloadLimits& limits,
                const std::function<bool(const char*, std::size_t)>& sink, const DownloadEvents& events = {});

Status download_to_file(const AppConfig& config, const std::string& url, const std::filesystem::path& file,
                        const DownloadLimits& limits, const DownloadEvents& events);

Result<std::string> download_text(const AppConfig& config, const std::string& url);

}  // namespace nv::update
