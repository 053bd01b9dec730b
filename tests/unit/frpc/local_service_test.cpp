/*
 * Tests the local-service check. local_targets reads where each proxy forwards from a tunnel
 * configuration, probe_targets tries a TCP connection to each target within a timeout, and the
 * frpc_local_check command combines both for a running tunnel and also emits a local-service
 * event. LoopbackSocket provides real ports that accept, refuse or stay silent, and accept_all
 * shows which connections a listener took, so tests can tell which ports were probed.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "frpc/local_service.h"
#include "unit/frpc/supervisor_fixture.h"

namespace nv::frpc {
namespace {

using testing::CoreFixture;
using testing::wait_until;

// A loopback TCP socket of its own port; listening or not, closed at the end.
class LoopbackSocket {
 public:
  // Binding to port zero lets the kernel pick a free port, read back with getsockname; a negative
  // backlog leaves the socket bound but not listening, so connections to it are refused.
  explicit LoopbackSocket(int backlog = -1) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (backlog >= 0) ::listen(fd_, backlog);
  }
  ~LoopbackSocket() { ::close(fd_); }
  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Connections a listener has taken, with the bytes each sent before it closed.
std::vector<std::string> accept_all(int listen_fd) {
  ::fcntl(listen_fd, F_SETFL, ::fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
  std::vector<std::string> received;
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK);
    if (fd < 0) break;
    std::string bytes;
    char buf[256];
    // Reads until recv returns zero, meaning the peer closed, or fails; a probe that closed
    // without sending leaves an empty string.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    received.push_back(bytes);
    ::close(fd);
  }
  return received;
}

TEST(LocalService, ReadsWhereEachProxyForwardsTo) {
  // As the service writes it, with a plugin, a visitor, comments and odd spacing.
  const std::string config = R"(# Norvane 隧道 1「家里」
serverAddr = "127.0.0.1"
serverPort = 17000
localPort = 1    # not a proxy's

[[proxies]]
name = "u1.web"
type = "tcp"
localIP = "192.168.1.5"
localPort = 8080 # the NAS
remotePort = 27001

[[proxies]]
name = "u1.\u540d\"q\""
type = "udp"
localPort = 3389

[[proxies]]
name = 'u1.dsm'
type = "https"
customDomains = ["nas.example.com"]

[proxies.plugin]
type = "https2http"
localAddr = "[::1]:5000"

[[visitors]]
name = "v"
bindPort = 9000

[[proxies]]
  name   =   "u1.nolocal"
  type = "http"
  localPort = 70000

[[proxies]]
type = "tcp"
localPort = 22
)";
  const auto targets = local_targets(config);
  struct Row {
    std::string proxy, type, host, address;
    std::uint16_t port;
  };
  const Row rows[] = {
      {"u1.web", "tcp", "192.168.1.5", "192.168.1.5:8080", 8080},
      {"u1.名\"q\"", "udp", "127.0.0.1", "127.0.0.1:3389", 3389},
      {"u1.dsm", "https", "::1", "[::1]:5000", 5000},
  };
  ASSERT_EQ(targets.size(), std::size(rows));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(targets[i].proxy, rows[i].proxy);
    EXPECT_EQ(targets[i].type, rows[i].type);
    EXPECT_EQ(targets[i].host, rows[i].host);
    EXPECT_EQ(targets[i].port, rows[i].port);
    // address_text puts an IPv6 host in brackets, as in [::1]:5000.
    EXPECT_EQ(address_text(targets[i]), rows[i].address);
  }
  EXPECT_TRUE(local_targets("").empty());
  // A quoted port is a string, not a number, so that proxy gives no target.
  EXPECT_TRUE(local_targets("[[proxies]]\nname = \"a\"\nlocalPort = \"80\"\n").empty());
}

TEST(LocalService, ProbesRealSocketsAtOnce) {
  LoopbackSocket listening(16);
  LoopbackSocket closed;  // bound, never listening: refused
  // A backlog of zero filled by two connections nobody accepts: further handshakes go unanswered.
  LoopbackSocket full(0);
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(full.port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }

  boost::asio::io_context io;
  std::vector<LocalTarget> targets = {
      {"up", "tcp", "127.0.0.1", listening.port()},
      {"refused", "http", "127.0.0.1", closed.port()},
      {"silent", "tcp", "127.0.0.1", full.port()},
      {"datagram", "udp", "127.0.0.1", listening.port()},
      {"by name", "https", "localhost", listening.port()},
  };
  auto done = boost::asio::co_spawn(io, probe_targets(io.get_executor(), targets, std::chrono::milliseconds(300)),
                                    boost::asio::use_future);
  io.run();
  const auto reports = done.get();
  // The fillers close only after probing, so the backlog stays full the whole time.
  for (int fd : fillers) ::close(fd);

  // The UDP target is never probed. The refused port and the silent one both report Down, the
  // silent one only once the 300 ms limit passes, and "localhost" resolves to the listening port.
  const LocalState expected[] = {LocalState::Up, LocalState::Down, LocalState::Down, LocalState::Unprobed, LocalState::Up};
  ASSERT_EQ(reports.size(), std::size(expected));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].target.proxy, targets[i].proxy);
    EXPECT_EQ(reports[i].state, expected[i]) << targets[i].proxy;
  }
  // Two connections (by address and by name), each closed without a byte: the datagram port was left alone.
  EXPECT_EQ(accept_all(listening.fd()), (std::vector<std::string>{"", ""}));
}

// Logs in and stays, as an agent that runs.
const char* kRunningAgent = R"(echo "2024-01-01 10:00:00 [I] [run1] login to server success, get run id [run1]"
exec sleep 1000
)";

TEST(LocalService, CheckCommandReportsOnlyForARunningTunnel) {
  LoopbackSocket listening(16);
  LoopbackSocket closed;
  CoreFixture f;
  f.write_agent(kRunningAgent);
  f.write_config("t1", "serverPort = 7000\n\n[[proxies]]\nname = \"web\"\ntype = \"tcp\"\nlocalPort = " +
                           std::to_string(listening.port()) + "\n\n[[proxies]]\nname = \"ssh\"\nlocalPort = " +
                           std::to_string(closed.port()) + "\n\n[[proxies]]\nname = \"game\"\ntype = \"udp\"\nlocalPort = 27015\n");

  // Before any start the command answers null, not an error.
  EXPECT_EQ(f.call("frpc_local_check", {{"tunnelId", "t1"}}).value(), Json(nullptr)) << "never started";

  ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}}).ok());
  ASSERT_TRUE(wait_until([&] { return f.status("t1") == "running"; }));
  const auto answer = f.call("frpc_local_check", {{"tunnelId", "t1"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto port = [](std::uint16_t p) { return "127.0.0.1:" + std::to_string(p); };
  const Json expected = {
      {"tunnelId", "t1"},
      {"ports",
       {{{"proxy", "web"}, {"type", "tcp"}, {"address", port(listening.port())}, {"state", "up"}},
        {{"proxy", "ssh"}, {"type", "tcp"}, {"address", port(closed.port())}, {"state", "down"}},
        {{"proxy", "game"}, {"type", "udp"}, {"address", "127.0.0.1:27015"}, {"state", "unprobed"}}}}};
  EXPECT_EQ(*answer, expected);
  // The same report is also emitted once as an event.
  EXPECT_EQ(f.events(kLocalServiceEvent, "t1"), std::vector<Json>{expected});

  ASSERT_TRUE(f.call("frpc_stop", {{"tunnelId", "t1"}}).ok());
  EXPECT_EQ(f.call("frpc_local_check", {{"tunnelId", "t1"}}).value(), Json(nullptr)) << "stopped";
  EXPECT_EQ(f.events(kLocalServiceEvent, "t1").size(), 1u);
  // After stop the command answers null and emits no event; the listener took exactly one
  // connection, from the single check made while the tunnel ran.
  EXPECT_EQ(accept_all(listening.fd()).size(), 1u);
}

}  // namespace
}  // namespace nv::frpc
