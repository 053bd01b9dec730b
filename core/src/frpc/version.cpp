/*
 * Reports whether the agent binary exists and what version it prints, caching the first version it
 * manages to read. agent_version returns the cached registry value when one is set. Otherwise it
 * runs the agent with "-v" under a ten-second limit and caches only a successful parse, so a
 * failure is tried again on the next call.
 */
#include "frpc/version.h"

#include <chrono>
#include <system_error>

#include "frpc/agent_process.h"

namespace nv::frpc {

namespace {
// "-v" answers at once; a hanging agent must not hold a blocking worker for ever.
constexpr std::chrono::seconds kVersionQueryLimit{10};

// Space, tab, newline, vertical tab, form feed and carriage return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

bool agent_available(const std::filesystem::path& agent_path) {
  std::error_code ec;
  // An empty path is refused before the filesystem is asked; an error from the query counts as
  // unavailable.
  return !agent_path.empty() && std::filesystem::is_regular_file(agent_path, ec);
}

std::optional<std::string> parse_agent_version(std::string_view output) {
  while (!output.empty() && is_space(output.front())) output.remove_prefix(1);
  while (!output.empty() && is_space(output.back())) output.remove_suffix(1);
  while (!output.empty() && output.front() == 'v') output.remove_prefix(1);
  if (output.empty() || output.size() > 32) return std::nullopt;
  return std::string(output);
}

std::optional<std::string> agent_version(FrpcRegistry& registry, const std::filesystem::path& agent_path) {
  if (auto cached = registry.agent_version.get()) return cached;
  if (!agent_available(agent_path)) return std::nullopt;
  auto run = run_and_capture(agent_path, {"-v"}, kVersionQueryLimit);
  // A failed run or a non-zero exit gives no version and leaves the cache empty.
  if (!run || run->exit_code != 0) return std::nullopt;
  auto version = parse_agent_version(run->output);
  if (version) registry.agent_version.set(version);
  return version;
}

}  // namespace nv::frpc
