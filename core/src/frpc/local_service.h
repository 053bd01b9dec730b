#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "frpc/supervision.h"

namespace nv::frpc {

inline constexpr const char* kLocalServiceEvent = "frpc://local-service";

// How long one local service may take to accept a connection before it counts as not answering.
inline constexpr std::chrono::milliseconds kLocalProbeLimit{1000};

// Where one proxy of an agent configuration forwards to.
struct LocalTarget {
  std::string proxy;
  std::string type;
  std::string host;
  std::uint16_t port = 0;
};

// Whether a TCP connection to the target is accepted; datagram proxies are never probed.
enum class LocalState { Up, Down, Unprobed };

struct LocalServiceReport {
  LocalTarget target;
  LocalState state = LocalState::Unprobed;
};

struct LocalServiceEvent {
  std::string tunnel_id;
  std::vector<LocalServiceReport> ports;
};

// The proxies of an agent configuration as this program writes it (TOML: `[[proxies]]`
// with name, type, localIP, localPort, or a plugin's localAddr). A proxy without a
// local address (a plugin that serves by itself) is left out.
std::vector<LocalTarget> local_targets(std::string_view config_text);

// "127.0.0.1:8080"; an IPv6 host in brackets.
std::string address_text(const LocalTarget& target);

bool is_probed_type(std::string_view type);

// A TCP connect within `limit`; the connection is closed at once, nothing is sent.
boost::asio::awaitable<bool> accepts_connections(std::string host, std::uint16_t port, std::chrono::milliseconds limit);

// Probes every target at once, each on its own strand of `executor`; the reports keep the targets' order.
boost::asio::awaitable<std::vector<LocalServiceReport>> probe_targets(boost::asio::any_io_executor executor,
                                                                     std::vector<LocalTarget> targets,
                                                                     std::chrono::milliseconds limit);

// One pass over a running tunnel's local services: the reports, also sent to the console
// as kLocalServiceEvent. Nothing when the tunnel is not running, and nothing is sent when
// it stopped or restarted while the pass ran.
boost::asio::awaitable<std::optional<LocalServiceEvent>> check_local_services(Supervision s, std::string tunnel_id,
                                                                            std::chrono::milliseconds limit = kLocalProbeLimit);

Json to_json(const LocalServiceEvent& e);

}  // namespace nv::frpc
