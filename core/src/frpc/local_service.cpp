/*
 * Finds where each proxy of a running tunnel's written configuration forwards to, and checks by a
 * bare TCP connect whether those local services accept connections. local_targets scans the TOML
 * line by line into ProxyDraft records and keeps those with a usable address; probe_targets runs
 * accepts_connections for every stream-type target in parallel. check_local_services ties these
 * together, reading the registry's generation before and after so that results for a tunnel that
 * stopped meanwhile are dropped. Only the keys this program writes are understood, not full TOML.
 */
#include "frpc/local_service.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <charconv>
#include <system_error>

#include "base/json_file.h"
#include "base/log.h"
#include "base/utf8.h"
#include "base/runtime.h"
#include "frpc/files.h"

namespace nv::frpc {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

// A configuration is a few kilobytes; one far larger is not ours and is not read.
constexpr std::size_t kConfigLimit = 1u << 20;

// A trailing \r is stripped too, so CRLF line endings parse like LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A TOML basic ("…", with escapes) or literal ('…') string; nullopt for anything else.
std::optional<std::string> string_value(std::string_view v) {
  // A literal string runs to the next single quote with no escapes; anything after it, such as a
  // comment, is ignored.
  if (v.size() >= 2 && v.front() == '\'') {
    const auto end = v.find('\'', 1);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(v.substr(1, end - 1));
  }
  if (v.size() < 2 || v.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < v.size(); ++i) {
    const char c = v[i];
    // The first unescaped quote ends the value; text after it is not looked at.
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= v.size()) return std::nullopt;
    switch (v[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u':
      case 'U': {
        const std::size_t digits = v[i] == 'u' ? 4 : 8;
        if (i + digits >= v.size()) return std::nullopt;
        std::uint32_t cp = 0;
        const auto [ptr, ec] = std::from_chars(v.data() + i + 1, v.data() + i + 1 + digits, cp, 16);
        if (ec != std::errc() || ptr != v.data() + i + 1 + digits) return std::nullopt;
        text::append_utf8(out, cp);
        i += digits;
        break;
      }
      default: out += v[i];
    }
  }
  return std::nullopt;
}

std::optional<std::uint16_t> port_value(std::string_view v) {
  // A trailing comment may follow a bare value.
  v = trim(v.substr(0, v.find('#')));
  // Accepts only a whole decimal number from 1 to 65535: "8080 # web" gives 8080, while "0",
  // "70000" or "80x" give nullopt.
  std::uint32_t port = 0;
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
  if (ec != std::errc() || ptr != v.data() + v.size() || port == 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

// "host:port", the host of an IPv6 address in brackets.
std::optional<std::pair<std::string, std::uint16_t>> split_address(std::string_view addr) {
  // The last colon splits, so "[::1]:8080" gives host "[::1]", then "::1" after the bracket strip,
  // with port 8080; a colon at the start means there is no host.
  const auto colon = addr.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  auto port = port_value(addr.substr(colon + 1));
  if (!port) return std::nullopt;
  std::string_view host = addr.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return std::pair{std::string(host), *port};
}

struct ProxyDraft {
  std::string name;
  std::string type = "tcp";
  std::string local_ip = "127.0.0.1";  // the agent's own default
  std::optional<std::uint16_t> local_port;
  std::optional<std::string> plugin_addr;
};

std::optional<LocalTarget> target_of(const ProxyDraft& d) {
  if (d.name.empty()) return std::nullopt;
  // A plugin address takes precedence over localIP and localPort, and one that does not split
  // drops the proxy instead of falling back.
  if (d.plugin_addr) {
    auto addr = split_address(*d.plugin_addr);
    if (!addr) return std::nullopt;
    return LocalTarget{d.name, d.type, addr->first, addr->second};
  }
  if (!d.local_port) return std::nullopt;
  return LocalTarget{d.name, d.type, d.local_ip, *d.local_port};
}

enum class Section { Other, Proxy, Plugin };

}  // namespace

std::vector<LocalTarget> local_targets(std::string_view text) {
  std::vector<ProxyDraft> drafts;
  Section section = Section::Other;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::string_view header = trim(line.substr(0, line.find('#')));
      if (header == "[[proxies]]") {
        drafts.emplace_back();
        section = Section::Proxy;
      } else if (header == "[proxies.plugin]" && !drafts.empty()) {
        section = Section::Plugin;
      } else {
        section = Section::Other;
      }
      continue;
    }
    if (section == Section::Other) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    // drafts is non-empty here: the Proxy and Plugin sections are entered only once a draft
    // exists.
    ProxyDraft& d = drafts.back();
    // A dotted plugin.localAddr inside the proxy table also counts as the plugin address; every
    // other plugin key is ignored.
    if (section == Section::Plugin || key.starts_with("plugin.")) {
      // An unparsable value resets plugin_addr to nullopt, so the proxy then falls back to
      // localPort.
      if (key == "localAddr" || key == "plugin.localAddr") d.plugin_addr = string_value(value);
      continue;
    }
    // A later key of the same name overwrites an earlier one; an unreadable name empties it and so
    // drops the proxy, while an unreadable type or localIP keeps the previous value.
    if (key == "name") d.name = string_value(value).value_or("");
    else if (key == "type") d.type = string_value(value).value_or(d.type);
    else if (key == "localIP") d.local_ip = string_value(value).value_or(d.local_ip);
    else if (key == "localPort") d.local_port = port_value(value);
  }
  std::vector<LocalTarget> targets;
  // Targets come out in file order, which the reports and the console event keep.
  for (const auto& d : drafts)
    if (auto t = target_of(d)) targets.push_back(std::move(*t));
  return targets;
}

std::string address_text(const LocalTarget& target) {
  // Any colon in the host marks IPv6: host ::1 with port 22 gives "[::1]:22".
  const bool v6 = target.host.find(':') != std::string::npos;
  return (v6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
}

// Every type other than udp and sudp is probed by a TCP connect.
bool is_probed_type(std::string_view type) { return type != "udp" && type != "sudp"; }

asio::awaitable<bool> accepts_connections(std::string host, std::uint16_t port, std::chrono::milliseconds limit) {
  const auto executor = co_await asio::this_coro::executor;
  // One deadline covers the name lookup and all connect attempts together, not each one
  // separately.
  asio::steady_timer deadline(executor);
  deadline.expires_after(limit);

  std::vector<asio::ip::tcp::endpoint> endpoints;
  boost::system::error_code parse_error;
  const auto literal = asio::ip::make_address(host, parse_error);
  if (!parse_error) {
    endpoints.emplace_back(literal, port);
  } else {
    // A name (say "localhost") is looked up within the same limit. A lookup that
    // outlasts it still holds this probe until the system answers, never another one.
    asio::ip::tcp::resolver resolver(executor);
    // Named first: GCC 12 destroys a temporary of a co_await expression twice.
    auto lookup = resolver.async_resolve(host, std::to_string(port), asio::as_tuple(asio::use_awaitable)) ||
                  deadline.async_wait(asio::as_tuple(asio::use_awaitable));
    // Whichever of the lookup and the timer finishes first ends the wait and the other is
    // cancelled; index 0 is the lookup.
    auto first = co_await std::move(lookup);
    if (first.index() != 0) co_return false;
    auto [ec, results] = std::get<0>(std::move(first));
    if (ec) co_return false;
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  }

  for (const auto& endpoint : endpoints) {
    // No new attempt starts once the shared deadline has passed.
    if (deadline.expiry() <= asio::steady_timer::clock_type::now()) co_return false;
    asio::ip::tcp::socket socket(executor);
    auto connect = socket.async_connect(endpoint, asio::as_tuple(asio::use_awaitable)) ||
                   deadline.async_wait(asio::as_tuple(asio::use_awaitable));
    auto first = co_await std::move(connect);
    // The timer finishing first means the limit ran out during this connect.
    if (first.index() != 0) co_return false;
    auto [ec] = std::get<0>(first);
    if (!ec) co_return true;  // the socket closes as it goes: a bare connect, then FIN
  }
  co_return false;
}

asio::awaitable<std::vector<LocalServiceReport>> probe_targets(asio::any_io_executor executor, std::vector<LocalTarget> targets,
                                                               std::chrono::milliseconds limit) {
  using Probe = decltype(asio::co_spawn(asio::make_strand(executor), accepts_connections({}, 0, limit), asio::deferred));
  // Probe is the type of a deferred co_spawn operation, so the operations can be stored in a
  // vector and handed to one parallel group.
  std::vector<Probe> probes;
  std::vector<std::size_t> probed;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!is_probed_type(targets[i].type)) continue;
    probed.push_back(i);
    // The coroutine copies host and port into its frame when it is created, so moving the targets
    // into reports afterwards leaves the probes unaffected.
    probes.push_back(asio::co_spawn(asio::make_strand(executor), accepts_connections(targets[i].host, targets[i].port, limit),
                                    asio::deferred));
  }
  std::vector<LocalServiceReport> reports;
  for (auto& t : targets) reports.push_back({std::move(t), LocalState::Unprobed});
  // With only datagram targets, or none at all, every report stays Unprobed and no group is
  // started.
  if (probes.empty()) co_return reports;

  auto group = asio::experimental::make_parallel_group(std::move(probes));
  auto all = group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  // failures and answers are indexed by launch order, the same order as probed, so k maps back to
  // its target.
  auto [order, failures, answers] = co_await std::move(all);
  for (std::size_t k = 0; k < probed.size(); ++k)
    reports[probed[k]].state = !failures[k] && answers[k] ? LocalState::Up : LocalState::Down;
  co_return reports;
}

namespace {

struct RunningPass {
  bool running = false;
  // generation is the registry's counter for the agent; a stop increases it, as kill_all_agents
  // shows.
  std::uint64_t generation = 0;
};

RunningPass running_pass(Supervision s, const std::string& tunnel_id) {
  // Read under the registry lock; an absent tunnel or one not Running reads as not running with
  // generation 0.
  return s.registry.agents.with([&](AgentMap& agents) {
    auto it = agents.find(tunnel_id);
    if (it == agents.end() || it->second.status != TunnelStatus::Running) return RunningPass{};
    return RunningPass{true, it->second.generation};
  });
}

std::optional<std::string> read_config(const std::filesystem::path& path) {
  auto text = read_file_prefix(path, kConfigLimit);
  // A failed read, or text longer than kConfigLimit, yields nothing.
  if (!text || text->size() > kConfigLimit) return std::nullopt;
  return text;
}

const char* state_text(LocalState state) {
  switch (state) {
    case LocalState::Up: return "up";
    case LocalState::Down: return "down";
    case LocalState::Unprobed: return "unprobed";
  }
  return "unprobed";
}

}  // namespace

asio::awaitable<std::optional<LocalServiceEvent>> check_local_services(Supervision s, std::string tunnel_id,
                                                                       std::chrono::milliseconds limit) {
  // The generation read here is compared after the probes to detect a stop or any other generation
  // change during the pass.
  const RunningPass before = running_pass(s, tunnel_id);
  if (!before.running) co_return std::nullopt;
  auto path = tunnel_config_path(s.folders, tunnel_id);
  if (!path) co_return std::nullopt;
  // The configuration the agent runs on is the one written for it: a small local file.
  auto text = read_config(*path);
  if (!text) {
    log::frpc()->warn("[frpc] 本地服务检查：无法读取配置 tunnel={}", tunnel_id);
    co_return std::nullopt;
  }
  // Named first: GCC 12 destroys a temporary of a co_await expression twice.
  auto targets = local_targets(*text);
  // The probes run on strands made from the runtime's io_context executor.
  const asio::any_io_executor executor = s.runtime.io.get_executor();
  auto reports = co_await probe_targets(executor, std::move(targets), limit);

  const RunningPass after = running_pass(s, tunnel_id);
  // Results are dropped if the tunnel left Running or its generation changed, so a report never
  // describes a later agent run; nothing is sent then.
  if (!after.running || after.generation != before.generation) co_return std::nullopt;
  LocalServiceEvent event{tunnel_id, std::move(reports)};
  send_console_event(s.events, kLocalServiceEvent, to_json(event));
  co_return event;
}

Json to_json(const LocalServiceEvent& e) {
  Json ports = Json::array();
  // One entry per report in target order; address uses address_text, so IPv6 hosts appear in
  // brackets.
  for (const auto& r : e.ports)
    ports.push_back(Json{{"proxy", r.target.proxy},
                         {"type", r.target.type},
                         {"address", address_text(r.target)},
                         {"state", state_text(r.state)}});
  return Json{{"tunnelId", e.tunnel_id}, {"ports", ports}};
}

}  // namespace nv::frpc
