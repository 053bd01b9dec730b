#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nv::update {

// The file at the package's top level that names its version.
inline constexpr char kVersionFile[] = "VERSION";
inline constexpr std::uint64_t kMaxUnpackedBytes = 2ull << 30;

// Why an archive entry is refused, or empty when it may be written.
// `link_target` is a symbolic link's target, or empty.
std::string entry_problem(std::string_view path, bool is_symlink, std::string_view link_target, bool is_hardlink,
                          bool is_special_file);

// Unpacks a gzip'd tar into `staging`, which must not exist yet. Refuses absolute
// paths, "..", device and other special files, and links leading out of the package;
// on any refusal nothing stays behind and nothing outside `staging` was written.
Status unpack_package(const std::filesystem::path& archive, const std::filesystem::path& staging);

// The version the unpacked package names in its VERSION file.
Result<std::string> package_version(const std::filesystem::path& unpacked);

}  // namespace nv::update
