#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv::platform {
class ProcessTable;
}

namespace nv::frpc {

// Only letters, digits, "-", ".", ":" and "_", and no leading "-": the host can
// never be read as an option of the ping command.
bool is_pingable_host(std::string_view host);

// The round trip in whole milliseconds from ping's reply line ("time=23 ms",
// "time<1ms", "时间=5ms"); nullopt when no marker carries a number.
std::optional<std::uint32_t> parse_ping_latency(std::string_view output);

// Runs the system's ping (as the agents are started) and reads its reply line;
// nullopt when it cannot run or prints no latency. Blocks; call it on a blocking
// worker. The host must pass is_pingable_host.
std::optional<std::uint32_t> ping_node(platform::ProcessTable& processes, const std::string& host);

}  // namespace nv::frpc
