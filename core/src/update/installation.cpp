/*
 * Manages a per-user installation in which each version has its own folder under a root, and the
 * `current` link names the one to start. find_installation recognises this layout from the
 * resolved executable path. install_package unpacks into a randomly named staging folder, checks
 * it, renames it into place, flips `current` with switch_current and prunes old version folders.
 */
#include "update/installation.h"

#include <sodium.h>

#include <array>
#include <fstream>

#include "update/manifest.h"
#include "update/package.h"
#include "update/unpacked_check.h"

namespace nv::update {
namespace fs = std::filesystem;
namespace {

std::string random_suffix() {
  [[maybe_unused]] const int ready = sodium_init();
  std::array<unsigned char, 6> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Six bytes give twelve hex digits, plus the terminating NUL that sodium_bin2hex writes.
  std::array<char, 13> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return hex.data();
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// A version name is a plain folder name, never a path.
bool safe_version_name(std::string_view version) {
  return parse_semver(version).has_value() && version.find('/') == std::string_view::npos;
}

}  // namespace

std::optional<Installation> find_installation(const fs::path& executable) {
  std::error_code ec;
  // Resolving links matters: when started through current/, the path becomes the real version
  // folder, whose parent is the root.
  const fs::path exe = fs::canonical(executable, ec);
  if (ec) return std::nullopt;
  const fs::path folder = exe.parent_path();
  const fs::path root = folder.parent_path();
  if (!fs::is_symlink(root / kCurrentLink, ec)) return std::nullopt;
  return Installation{root, folder};
}

std::optional<std::string> installed_version(const fs::path& executable_dir) {
  auto version = package_version(executable_dir);
  if (!version || !parse_semver(*version)) return std::nullopt;
  return *version;
}

fs::path current_executable(const Installation& installation) {
  std::error_code ec;
  // Uses the launcher when it exists as a regular file; otherwise uses the executable inside
  // whatever `current` points at.
  if (fs::is_regular_file(installation.root / kLauncherName, ec)) return installation.root / kLauncherName;
  return installation.root / kCurrentLink / kExecutableName;
}

fs::path stable_program_path(const fs::path& executable) {
  if (auto installation = find_installation(executable)) return current_executable(*installation);
  return executable;
}

Status switch_current(const fs::path& root, std::string_view version) {
  if (!safe_version_name(version)) return fail("版本号无效");
  // Created in the root beside the final link, so the rename below stays within one directory.
  const fs::path temp = root / (".current-" + random_suffix());
  std::error_code ec;
  // The link holds only the version name, relative to the root.
  fs::create_directory_symlink(fs::path(std::string(version)), temp, ec);
  if (ec) return fail("无法创建版本链接：" + ec.message());
  // rename(2) replaces the old link in one step: a launcher sees the old or the new version, never none.
  fs::rename(temp, root / kCurrentLink, ec);
  if (ec) {
    remove_quietly(temp);
    return fail("无法切换当前版本：" + ec.message());
  }
  return ok_status();
}

Status install_package(const Installation& installation, const fs::path& package, std::string_view version) {
  if (!safe_version_name(version)) return fail("更新包无效：版本号无效");
  const std::string name(version);
  const fs::path target = installation.root / name;
  std::error_code ec;
  // Refuses to replace the folder in use; a target that does not exist is not equivalent and
  // passes.
  if (fs::equivalent(target, installation.running, ec)) return fail("安装更新失败：该版本正在运行");

  const fs::path staging = installation.root / (".staging-" + name + "-" + random_suffix());
  if (auto unpacked = unpack_package(package, staging); !unpacked) return fail("更新包无效：" + unpacked.error());
  auto refuse = [&](const std::string& why) {
    remove_quietly(staging);
    return fail("更新包无效：" + why);
  };
  // Links first: the files read below may be links themselves.
  if (auto links = check_links_inside(staging); !links) return refuse(links.error());
  auto found = package_version(staging);
  // The message shows the version found, or why none could be read.
  if (!found || *found != version)
    return refuse("包内版本（" + (found ? *found : found.error()) + "）与清单版本（" + name + "）不符");
  if (!fs::is_regular_file(staging / kExecutableName, ec)) return refuse("缺少程序文件");
  if (auto runs = check_program_runs(staging / kExecutableName, version); !runs) return refuse(runs.error());

  // A folder of this version left by an earlier, interrupted attempt is not running: replace it.
  remove_quietly(target);
  fs::rename(staging, target, ec);
  if (ec) {
    remove_quietly(staging);
    return fail("安装更新失败：" + ec.message());
  }
  if (auto switched = switch_current(installation.root, name); !switched) {
    // `current` still names the old version, so only the new folder is removed.
    remove_quietly(target);
    return fail("安装更新失败：" + switched.error());
  }

  // Keep the new version and the one running now (for going back); older ones go.
  for (const auto& entry : fs::directory_iterator(installation.root, ec)) {
    const std::string folder = entry.path().filename().string();
    // Skips the new version, names that are not versions (`current`, staging folders, the
    // launcher), plain files and links.
    if (folder == name || !parse_semver(folder) || !entry.is_directory() || entry.is_symlink()) continue;
    if (fs::equivalent(entry.path(), installation.running, ec)) continue;
    remove_quietly(entry.path());
  }
  return ok_status();
}

}  // namespace nv::update
