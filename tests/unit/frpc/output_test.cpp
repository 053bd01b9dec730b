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

TEST(AgentOutput, ChunkSplitting) {
  struct Row {
    std::string chunk;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"one\n   \n  two  \r\n", {"one", "  two"}},
      {"a\r\nb", {"a", "b"}},
      {"\n\n\t\n", {}},
      {"bad \xff byte\n", {"bad \xEF\xBF\xBD byte"}},
      {"tab\tinside\t\n", {"tab\tinside"}},
  };
  for (const auto& row : rows) EXPECT_EQ(split_agent_chunk(row.chunk), row.lines) << row.chunk;
}

}  // namespace
}  // namespace nv::frpc
