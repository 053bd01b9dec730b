#include "frpc/node_ping.h"

#include <array>
#include <charconv>
#include <cmath>

#include "platform/process_table.h"

namespace nv::frpc {
namespace {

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
  auto output = processes.ping_once(host);
  if (!output) return std::nullopt;
  return parse_ping_latency(*output);
}

}  // namespace nv::frpc
