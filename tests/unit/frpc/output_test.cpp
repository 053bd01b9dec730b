/*
 * Tests how agent output is read. read_agent_line turns one line into a display level, an optional
 * tunnel status, an optional per-proxy start result and a connection-lost flag. split_agent_chunk
 * cuts a raw chunk into lines, dropping empty ones. The rows cover constructed edge cases and
 * lines as real agents print them, coloured or plain, in current and older formats.
 */
#include <gtest/gtest.h>

#include "frpc/output.h"

namespace nv::frpc {
namespace {

TEST(AgentOutput, LineReadings) {
  using S = TunnelStatus;
  struct Row {
    const char* line;
    const char* level;
    std::optional<S> status;
    std::optional<ProxyResult> proxy;
  };
  // Success phrases give OK whatever the tag, and are matched case-sensitively. Otherwise an [E]
  // tag gives ERR even next to [W], [W] gives WARN, and lower-case or missing tags give INFO. A
  // proxy name is trimmed of spaces, an empty bracket names no proxy, and when both phrases appear
  // the first one on the line decides.
  const Row rows[] = {
      {"2024-01-01 10:00:00 [I] [service.go:295] [4b2c] login to server success, get run id [4b2c]", "OK", S::Running,
       std::nullopt},
      {"2024-01-01 10:00:01 [W] [control.go:170] [4b2c] [web] start error: port already used", "WARN", std::nullopt,
       ProxyResult{"web", false}},
      {"[E] [service.go:304] login to the server failed: EOF", "ERR", S::Errored, std::nullopt},
      {"[E] login to server failed: dial tcp", "ERR", S::Errored, std::nullopt},
      {"[W] [service.go:317] connect to server error: refused", "WARN", S::Errored, std::nullopt},
      {"proxy web: start proxy success", "OK", std::nullopt, std::nullopt},
      {"[I] [4b2c] [ ssh ] start proxy success", "OK", std::nullopt, ProxyResult{"ssh", true}},
      {"[I] [4b2c] [] start proxy success", "OK", std::nullopt, std::nullopt},
      {"[I] [a] [b] [c] now start error", "INFO", std::nullopt, ProxyResult{"c", false}},
      {"[I] [web] start proxy success, then start error", "OK", std::nullopt, ProxyResult{"web", true}},
      {"[I] get a user connection", "INFO", std::nullopt, std::nullopt},
      {"[e] lower-case markers are not levels [w]", "INFO", std::nullopt, std::nullopt},
      {"[W] [E] both markers", "ERR", std::nullopt, std::nullopt},
      {"[I] Login To Server Success", "INFO", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    const auto reading = read_agent_line(row.line);
    EXPECT_EQ(reading.level, row.level) << row.line;
    EXPECT_EQ(reading.status, row.status) << row.line;
    EXPECT_EQ(reading.proxy, row.proxy) << row.line;
  }
}

// Lines as agents of several versions print them: the current one colours each
// whole line (its line end included, so the next line starts with the reset), the
// older ones wrote plain lines or coloured only the level tag.
TEST(AgentOutput, RealAgentLines) {
  using S = TunnelStatus;
  const std::string R = "\x1b[0m", I = R + "\x1b[1;34m", W = R + "\x1b[1;33m", E = R + "\x1b[1;31m";
  const std::string now = "2025-03-14 09:26:53.512 ", then = "2022/10/24 02:15:03 ", id = "8a4c1f0e2b3d5a69";
  struct Row {
    std::string line;
    const char* level;
    std::optional<S> status;
    std::optional<ProxyResult> proxy;
    bool lost;
  };
  // A login success gives Running; a failed login, connect or reconnect gives Errored, while a
  // token mismatch gives no status. A visitor's start error names no proxy, with or without a run
  // id. The lost flag marks connect and reconnect attempts, a heartbeat timeout and the control
  // read error, but not the read error tagged [ssh]. An untagged line without a known phrase stays
  // INFO.
  const Row rows[] = {
      // current format, coloured
      {"\x1b[1;34m" + now + "[I] [sub/root.go:149] start frpc service for config file [/c/frpc/3f9c.toml]", "INFO",
       std::nullopt, std::nullopt, false},
      {I + now + "[I] [client/service.go:314] try to connect to server...", "INFO", std::nullopt, std::nullopt, true},
      {I + now + "[I] [client/service.go:306] [" + id + "] login to server success, get run id [" + id + "]", "OK",
       S::Running, std::nullopt, false},
      {I + now + "[I] [proxy/proxy_manager.go:177] [" + id + "] proxy added: [tcp_2001 https_2002]", "INFO",
       std::nullopt, std::nullopt, false},
      {I + now + "[I] [client/control.go:172] [" + id + "] [tcp_2001] start proxy success", "OK", std::nullopt,
       ProxyResult{"tcp_2001", true}, false},
      {W + now + "[W] [client/control.go:170] [" + id + "] [https_2002] start error: port already used", "WARN",
       std::nullopt, ProxyResult{"https_2002", false}, false},
      {W + now + "[W] [visitor/visitor_manager.go:105] [" + id +
           "] start error: listen tcp 127.0.0.1:6000: bind: address already in use",
       "WARN", std::nullopt, std::nullopt, false},
      {W + now + "[W] [visitor/visitor_manager.go:105] start error: listen tcp 127.0.0.1:6000: bind: address already in use",
       "WARN", std::nullopt, std::nullopt, false},
      {W + now + "[W] [client/control.go:349] [" + id + "] heartbeat timeout", "WARN", std::nullopt, std::nullopt, true},
      {I + now + "[I] [client/service.go:314] [" + id + "] try to connect to server...", "INFO", std::nullopt,
       std::nullopt, true},
      {W + now + "[W] [client/service.go:317] [" + id + "] connect to server error: dial tcp 10.0.0.7:7000: i/o timeout",
       "WARN", S::Errored, std::nullopt, false},
      {E + now + "[E] [client/service.go:284] token in login doesn't match token from configuration", "ERR",
       std::nullopt, std::nullopt, false},
      {R + "login to the server failed: dial tcp 10.0.0.7:7000: connect: connection refused. With loginFailExit "
           "enabled, no additional retries will be attempted",
       "ERR", S::Errored, std::nullopt, false},
      // current format without colour (log.disablePrintColor)
      {now + "[I] [client/control.go:172] [" + id + "] [ssh] start proxy success", "OK", std::nullopt,
       ProxyResult{"ssh", true}, false},
      {"login to the server failed: EOF. With loginFailExit enabled, no additional retries will be attempted", "ERR",
       S::Errored, std::nullopt, false},
      // older format
      {then + "[I] [service.go:349] [" + id + "] login to server success, get run id [" + id + "], server udp port [0]",
       "OK", S::Running, std::nullopt, false},
      {then + "[I] [control.go:181] [" + id + "] [ssh] start proxy success", "OK", std::nullopt,
       ProxyResult{"ssh", true}, false},
      {then + "\x1b[1;33m[W]\x1b[0m [control.go:179] [" + id + "] [web] start error: proxy [web] already exists", "WARN",
       std::nullopt, ProxyResult{"web", false}, false},
      {then + "[W] [visitor_manager.go:93] [" + id + "] start error: listen tcp 127.0.0.1:6000: bind: address already in use",
       "WARN", std::nullopt, std::nullopt, false},
      {then + "[W] [control.go:265] [" + id + "] read error: EOF", "WARN", std::nullopt, std::nullopt, true},
      {then + "[W] [proxy.go:210] [" + id + "] [ssh] read error: EOF", "WARN", std::nullopt, std::nullopt, false},
      {then + "[I] [service.go:156] [" + id + "] try to reconnect to server...", "INFO", std::nullopt, std::nullopt, true},
      {then + "[W] [service.go:165] [" + id + "] reconnect to server error: EOF, wait 2s for another retry", "WARN",
       S::Errored, std::nullopt, false},
      {then + "[W] [service.go:104] login to server failed: dial tcp 10.0.0.7:7000: connect: connection refused", "WARN",
       S::Errored, std::nullopt, false},
      {"dial tcp 10.0.0.7:7000: connect: connection refused", "INFO", std::nullopt, std::nullopt, false},
  };
  for (const auto& row : rows) {
    const auto reading = read_agent_line(row.line);
    EXPECT_EQ(reading.level, row.level) << row.line;
    EXPECT_EQ(reading.status, row.status) << row.line;
    EXPECT_EQ(reading.proxy, row.proxy) << row.line;
    EXPECT_EQ(reading.connection_lost, row.lost) << row.line;
  }
}

TEST(AgentOutput, ChunkSplitting) {
  struct Row {
    std::string chunk;
    std::vector<std::string> lines;
  };
  // Lines break at line feeds with a carriage return dropped; trailing white space is trimmed but
  // leading space kept. Lines holding only white space or colour codes are dropped, a final line
  // without a line end is still returned, and an invalid byte is replaced rather than kept or
  // dropped.
  const Row rows[] = {
      {"one\n   \n  two  \r\n", {"one", "  two"}},
      {"a\r\nb", {"a", "b"}},
      {"\n\n\t\n", {}},
      {"bad \xff byte\n", {"bad \xEF\xBF\xBD byte"}},
      {"tab\tinside\t\n", {"tab\tinside"}},
      // The reset after each coloured line end is no line of its own.
      {"\x1b[1;34mone\n\x1b[0m\x1b[1;33mtwo\n\x1b[0m", {"\x1b[1;34mone", "\x1b[0m\x1b[1;33mtwo"}},
      {"\x1b[0m  \x1b[1;34m\x1b[0m\n\x1b[0m", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(split_agent_chunk(row.chunk), row.lines) << row.chunk;
}

}  // namespace
}  // namespace nv::frpc
