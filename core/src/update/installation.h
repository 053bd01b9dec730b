#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nv::update {

// A per-user installation: version folders side by side under `root`, and
// `root`/current, a relative link to the folder that the launcher starts.
struct Installation {
  std::filesystem::path root;
  std::filesystem::path running;  // the running version's folder
};

inline constexpr char kCurrentLink[] = "current";
inline constexpr char kExecutableName[] = "norvane";

// The installation the executable belongs to: it lies in a folder of `root`
// and `root`/current is a link. A build tree or a system package has none.
std::optional<Installation> find_installation(const std::filesystem::path& executable);

// The version a package's VERSION file beside the executable names, if any.
std::optional<std::string> installed_version(const std::filesystem::path& executable_dir);

// Unpacks a verified package beside the running version, checks that it names
// `version` and that its program starts here and prints it (unpacked_check.h), then
// points `current` at it with one atomic rename. Keeps the running
// folder and removes older ones. On any failure `current` and the running folder are untouched.
Status install_package(const Installation& installation, const std::filesystem::path& package, std::string_view version);

// Points root/current at root/<version> atomically.
Status switch_current(const std::filesystem::path& root, std::string_view version);

// The program that a relaunch starts: the launcher, else the current version's executable.
std::filesystem::path current_executable(const Installation& installation);

// The launcher script beside the version folders; it starts whatever `current` points at.
inline constexpr char kLauncherName[] = "norvane";

// The path that keeps starting the newest version after updates (for launch at login):
// the installation's launcher, or the executable itself outside an installation.
std::filesystem::path stable_program_path(const std::filesystem::path& executable);

}  // namespace nv::update
