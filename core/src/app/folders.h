#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.h"

namespace nv {

// Reads one environment variable; nullopt when unset. Tests pass their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> process_env(std::string_view name);

// XDG base folders: the variable when it holds an absolute path, else the
// default below $HOME; nullopt when neither is usable.
std::optional<std::filesystem::path> config_home(const EnvLookup& env = process_env);
std::optional<std::filesystem::path> data_home(const EnvLookup& env = process_env);
std::optional<std::filesystem::path> cache_home(const EnvLookup& env = process_env);

// config = config home + identifier; data = data home + identifier; app logs = data + "logs".
Folders resolve_folders(const std::string& identifier, const EnvLookup& env = process_env);

// The running program's own file (/proc/self/exe).
std::optional<std::filesystem::path> executable_path();

// This machine's configuration: the agent beside the executable and, in the
// dev profile only, the local stand-in's CA ($NV_DEV_CA or the stand-in's cache file).
AppConfig make_app_config(const EnvLookup& env = process_env);

}  // namespace nv
