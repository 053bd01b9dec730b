#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <spdlog/logger.h>

namespace nv::log {

// One logger per log target; all share the same sinks once the facility is installed.
std::shared_ptr<spdlog::logger> app();   // "norvane_client_v2_lib"
std::shared_ptr<spdlog::logger> frpc();  // "norvane_client_v2_lib::frpc"
std::shared_ptr<spdlog::logger> sso();   // "norvane_client_v2_lib::sso"

// Standard output plus "<product>.log" in the app log folder, rotated at 40000 bytes,
// level info. Before this runs (and in tests) the loggers write to standard output only.
void install_log_facility(const std::optional<std::filesystem::path>& app_log_folder, const std::string& product_name);

}  // namespace nv::log
