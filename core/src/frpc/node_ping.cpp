#include "frpc/node_ping.h"

#include <boost/process/v2/environment.hpp>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

#include "frpc/agent_process.h"
#include "platform/process_table.h"

namespace nv::frpc {
namespace {

// ping waits one second for the reply; the rest is for resolving the name.
constexpr std::chrono::seconds kPingLimit{5};

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_';
}

std::optional<std::uint32_t> latency_after(std::string_view output, std::string_view marker) {
  const auto at = output.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + marker.size();
  while (i < output.size() && output[i] == ' ') ++i;
  std::size_t end = i;
  while (end < output.size() && ((output[end] >= '0' && output[end] <= '9') || output[end] == '.')) ++end;
  if (end == i) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(output.data() + i, output.data() + end, value);
  // "1.2.3" parses only up to its second dot; a run that does not parse whole is no number.
  if (ec != std::errc() || ptr != output.data() + end || !std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded <= 0) return 0u;
  if (rounded >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

bool is_pingable_host(std::string_view host) {
  if (host.empty() || host.front() == '-') return false;
  for (char c : host)
    if (!host_char(c)) return false;
  return true;
}

std::optional<std::uint32_t> parse_ping_latency(std::string_view output) {
  // The English and the Chinese wording of the reply line; "<" is for replies under 1 ms.
  static constexpr std::array<std::string_view, 4> markers = {"time=", "time<", "时间=", "时间<"};
  for (auto marker : markers)
    if (auto ms = latency_after(output, marker)) return ms;
  return std::nullopt;
}

std::optional<std::uint32_t> ping_node(platform::ProcessTable& processes, const std::string& host) {
  const auto command = processes.ping_command(host);
  // Started as the agents are, so that ping holds none of the web engine's sockets.
  const auto program = boost::process::v2::environment::find_executable(command.program);
  if (program.empty()) return std::nullopt;
  auto run = run_and_capture(program.string(), command.args, kPingLimit, command.env);
  if (!run) return std::nullopt;
  return parse_ping_latency(run->output);
}

}  // namespace nv::frpc
