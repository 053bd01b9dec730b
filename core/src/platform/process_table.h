#pragma once
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace nv::platform {

// A program to run, found on the search path, and its whole environment
// ("NAME=value" entries).
struct CommandLine {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env;
};

struct ProcessInfo {
  int pid = 0;
  std::vector<std::string> args;  // the command line, one entry per argument
  std::string exe_name;           // file name of the running executable, may be empty
};

// The processes the core reads or kills (the orphan clean-up), and the command
// line of the system's ping for the node latency probe.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Every process this user may see; an error text when the table cannot be read.
  virtual Result<std::vector<ProcessInfo>> list() = 0;
  // Forced, immediate end (no chance to clean up).
  virtual bool kill(int pid) = 0;
  virtual int self_pid() = 0;
  // The system's ping for one ICMP echo, waiting at most one second for the
  // reply, in a wording whose reply line parse_ping_latency reads. The host
  // must already be checked by the caller.
  virtual CommandLine ping_command(const std::string& host) = 0;
};

}  // namespace nv::platform
