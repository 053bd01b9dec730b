/*
 * Keeps three named spdlog loggers that callers fetch by function. target() creates one lazily,
 * writing to standard output only, when nothing is registered under its name.
 * install_log_facility() replaces all three with loggers that share one sink list, standard output
 * plus a rotating file when a folder is given, and makes the app logger the default. Both paths
 * take the same registry mutex, so a lazy lookup never sees a name between its drop and its
 * re-registration.
 */
#include "base/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <string_view>

namespace nv::log {
namespace {

constexpr const char* kAppTarget = "norvane_client_v2_lib";
constexpr const char* kFrpcTarget = "norvane_client_v2_lib::frpc";
constexpr const char* kSsoTarget = "norvane_client_v2_lib::sso";

// A function-local static, so it exists before any logger lookup, even one made during static
// initialisation.
std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<spdlog::logger> target(const char* name) {
  std::lock_guard lock(registry_mutex());
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::stdout_sink_mt>());
  logger->set_level(spdlog::level::info);
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace

std::shared_ptr<spdlog::logger> app() { return target(kAppTarget); }
std::shared_ptr<spdlog::logger> frpc() { return target(kFrpcTarget); }
std::shared_ptr<spdlog::logger> sso() { return target(kSsoTarget); }

void install_log_facility(const std::optional<std::filesystem::path>& app_log_folder, const std::string& product_name) {
  std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stdout_sink_mt>()};
  if (app_log_folder) {
    std::error_code ec;
    std::filesystem::create_directories(*app_log_folder, ec);
    try {
      // Rotates at 40000 bytes and keeps one older file beside the current one.
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          (*app_log_folder / (product_name + ".log")).string(), 40000, 1));
    } catch (const spdlog::spdlog_ex&) {
      // No file log then; standard output still works.
    }
  }
  std::lock_guard lock(registry_mutex());
  for (const char* name : {kAppTarget, kFrpcTarget, kSsoTarget}) {
    // spdlog refuses to register a name twice, so the old logger is dropped first; loggers fetched
    // earlier keep their old sinks.
    spdlog::drop(name);
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::info);
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] [%n] %v");
    // Records must survive a crash or a kill; the volume is small.
    logger->flush_on(spdlog::level::info);
    spdlog::register_logger(logger);
    // Plain spdlog:: calls land in the app target too.
    if (std::string_view(name) == kAppTarget) spdlog::set_default_logger(logger);
  }
}

}  // namespace nv::log
