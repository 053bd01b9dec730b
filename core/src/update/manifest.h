#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.h"
#include "base/result.h"
#include "update/download.h"

namespace nv::update {

inline constexpr std::string_view kPlatformKey = "linux-x86_64";
// A manifest is four members and one platform entry deep; the bytes are what the download takes.
inline constexpr JsonSource kManifestJson{"更新清单", kMaxManifestBytes, 32};

struct Manifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;        // the package for this platform
  std::string signature;  // Base64 of the package's .minisig text
};

Result<Manifest> parse_manifest(std::string_view text, std::string_view platform = kPlatformKey);

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // empty for a release
};

std::optional<SemVer> parse_semver(std::string_view text);
// Semantic version precedence: <0, 0 or >0. Build metadata does not count.
int compare(const SemVer& a, const SemVer& b);
// Whether `offered` is newer than `running`; an unreadable version is never newer.
bool is_newer(std::string_view offered, std::string_view running);

}  // namespace nv::update
