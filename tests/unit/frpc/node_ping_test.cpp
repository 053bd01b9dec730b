/*
 * Tests node pinging: which hosts may be pinged, how a latency is read from ping output in several
 * formats and languages, and how ping_node and the node_ping command run the platform's ping
 * command. ScriptedPing replaces the process table so each test chooses the output, the
 * environment or the absence of any program, and records every host it was asked to ping.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "app/core.h"
#include "app/dispatcher.h"
#include "frpc/node_ping.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/temp_dir.h"

namespace nv::frpc {
namespace {

TEST(NodePing, HostCheckKeepsOptionsAndShellTextOut) {
  struct Row {
    std::string host;
    bool allowed;
  };
  const Row rows[] = {
      {"node-1.example.com", true}, {"10.0.0.7", true},   {"::1", true},       {"fe80::1", true},
      {"under_score", true},        {"", false},          {"-c", false},       {"-f.example.com", false},
      {"a b", false},               {"a;reboot", false},  {"$(id)", false},    {"a\nb", false},
      {"fe80::1%eth0", false},      {"节点.cn", false},    {"a/b", false},
  };
  // Names, IPv4 and IPv6 addresses pass; empty text, a leading hyphen that ping would read as an
  // option, spaces, shell characters, line breaks, a zone suffix, slashes and non-ASCII names are
  // refused.
  for (const auto& row : rows) EXPECT_EQ(is_pingable_host(row.host), row.allowed) << row.host;
}

TEST(NodePing, ReadsTheLatencyFromPingOutput) {
  struct Row {
    const char* name;
    std::string output;
    std::optional<std::uint32_t> ms;
  };
  // Fractions round half up, a below-one-millisecond marker counts as 1, a marker without a usable
  // number is skipped for the next one, and values beyond 32 bits clamp to the maximum.
  const Row rows[] = {
      {"iputils", "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n", 0},
      {"iputils, rounds half up", "icmp_seq=1 ttl=54 time=12.5 ms", 13},
      {"windows", "Reply from 1.2.3.4: bytes=32 time=23ms TTL=54", 23},
      {"space after marker", "time= 23 ms", 23},
      {"below one millisecond", "Reply from 127.0.0.1: bytes=32 time<1ms TTL=128", 1},
      {"chinese", "来自 1.2.3.4 的回复: 字节=32 时间=5ms TTL=54", 5},
      {"chinese below one", "来自 127.0.0.1 的回复: 字节=32 时间<1ms TTL=128", 1},
      {"first marker without a number falls through", "time=? ms 时间=7ms", 7},
      {"unparsable run falls through", "time=1.2.3 ms time<4ms", 4},
      {"clamped", "time=99999999999 ms", 4294967295u},
      {"unreachable", "From 10.0.0.1 icmp_seq=1 Destination Host Unreachable\n", std::nullopt},
      {"timed out", "请求超时。", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_ping_latency(row.output), row.ms) << row.name;
}

// A shell script in place of the system's ping; it prints `output`, and no
// program at all stands for a system without ping.
class ScriptedPing final : public platform::ProcessTable {
 public:
  // Every host ping_command was asked for, in order.
  std::vector<std::string> pinged;
  std::optional<std::string> output;
  // The output reaches the shell as $0 and is printed back with a line end.
  std::string script = R"(printf '%s\n' "$0")";
  std::vector<std::string> env;
  Result<std::vector<platform::ProcessInfo>> list() override { return std::vector<platform::ProcessInfo>{}; }
  bool kill(int) override { return false; }
  int self_pid() override { return 1; }
  platform::CommandLine ping_command(const std::string& host) override {
    pinged.push_back(host);
    // A program name that cannot be found makes the launch fail, as on a system without ping.
    if (!output) return {"nv-no-such-ping", {host}, {}};
    return {"sh", {"-c", script, *output}, env};
  }
};

// What the web engine leaves open (sockets without close-on-exec) must not reach
// ping; the environment the platform asks for does.
TEST(NodePing, PingHoldsOnlyTheStandardDescriptorsAndRunsInItsOwnEnvironment) {
  testing::TempDir dir;
  const auto ours = dir / "held-by-us";
  testing::write_file(ours, "");
  const int held = ::open(ours.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);

  ScriptedPing ping;
  // An empty output still takes the shell path rather than the missing program.
  ping.output = "";
  // Prints 999 if the held file shows among the shell's own open descriptors, and otherwise a
  // latency taken from a variable that only ping.env supplies.
  ping.script = R"sh(case "$(ls -l /proc/$$/fd)" in *held-by-us*) echo "time=999 ms" ;; *) echo "time=$PROBE_MS ms" ;; esac)sh";
  ping.env = {"PATH=/usr/bin:/bin", "PROBE_MS=23"};
  EXPECT_EQ(ping_node(ping, "10.0.0.7"), 23u) << "999: the held file reached ping; none: its environment did not";
  ::close(held);
}

TEST(NodePing, CommandRunsPingOnlyForACheckedHost) {
  testing::FakeWindowHost host;
  auto scripted = std::make_unique<ScriptedPing>();
  auto* ping = scripted.get();
  platform::Platform platform;
  platform.processes = std::move(scripted);
  Core core(host, std::move(platform), {}, {});
  core.runtime.start();
  auto call = [&](const std::string& target) {
    std::promise<CommandResult> reply;
    dispatch_command(core, "node_ping", {{"host", target}}, "console",
                     [&](CommandResult r) { reply.set_value(std::move(r)); });
    return reply.get_future().get();
  };

  ping->output = "64 bytes from 10.0.0.7: icmp_seq=1 ttl=64 time=23.4 ms";
  EXPECT_EQ(call("10.0.0.7")->dump(), "23");
  EXPECT_TRUE(call("-c999")->is_null());
  EXPECT_TRUE(call("")->is_null());
  ping->output = "no reply";
  EXPECT_TRUE(call("10.0.0.8")->is_null());
  ping->output.reset();  // the ping command is missing
  EXPECT_TRUE(call("10.0.0.9")->is_null());
  EXPECT_EQ(ping->pinged, (std::vector<std::string>{"10.0.0.7", "10.0.0.8", "10.0.0.9"}));
  core.runtime.stop();
}

}  // namespace
}  // namespace nv::frpc
