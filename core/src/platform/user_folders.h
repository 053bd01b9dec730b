#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where this system keeps per-user files, where the program itself lives and
// what the system is called. Each system implements these in its own folder
// (linux/ here); the callers stay the same.
namespace nv::platform {

// Reads one environment variable; nullopt when unset. Tests pass their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> process_env(std::string_view name);

// The per-user roots the program's folders go under; a root that cannot be
// resolved is nullopt.
struct UserRoots {
  std::optional<std::filesystem::path> settings;  // roaming settings
  std::optional<std::filesystem::path> data;      // local data, logs among them
  std::optional<std::filesystem::path> cache;     // caches that may be thrown away
  std::optional<std::filesystem::path> runtime;   // this login's sockets and locks, private to the user
};
UserRoots user_roots(const EnvLookup& env = process_env);

// The running program's own file.
std::optional<std::filesystem::path> executable_path();

// What `app_platform` answers.
std::string platform_name();

// The tunnel agent's file name, beside the executable.
std::string agent_file_name();

}  // namespace nv::platform
