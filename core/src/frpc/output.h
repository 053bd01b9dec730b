#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frpc/registry.h"

// What the agent's output means. The agent is read only through a few fixed
// phrases; its timestamps and log structure are never parsed.
namespace nv::frpc {

// Decodes a chunk (invalid UTF-8 becomes U+FFFD) and returns its lines, each with
// trailing white space stripped and leading white space kept. Lines that hold nothing
// but white space and terminal colour sequences are dropped: the agent ends every
// coloured line with a reset after the line end.
std::vector<std::string> split_agent_chunk(std::string_view chunk);

// The line without terminal colour sequences (ESC "[" digits and ";" "m").
std::string without_colour(std::string_view line);

struct ProxyResult {
  std::string name;
  bool started = false;
  bool operator==(const ProxyResult&) const = default;
};

struct LineReading {
  std::string level;                  // "ERR", "WARN", "OK" or "INFO"
  std::optional<TunnelStatus> status;  // running or errored when the line says so
  std::optional<ProxyResult> proxy;
  bool connection_lost = false;  // the control connection went; matters only to a running tunnel
  bool login_failed = false;     // the agent says its login failed (it may retry or give up)
  std::string text;              // the line without terminal colours, as logs and the panel show it
};

LineReading read_agent_line(std::string_view line);

}  // namespace nv::frpc
