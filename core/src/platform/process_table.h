#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/result.h"

namespace nv::platform {

struct ProcessInfo {
  int pid = 0;
  std::vector<std::string> args;  // the command line, one entry per argument
  std::string exe_name;           // file name of the running executable, may be empty
};

// The processes the core reads, kills or runs briefly: the orphan clean-up
// and the node latency probe.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Every process this user may see; an error text when the table cannot be read.
  virtual Result<std::vector<ProcessInfo>> list() = 0;
  // Forced, immediate end (no chance to clean up).
  virtual bool kill(int pid) = 0;
  virtual int self_pid() = 0;
  // One ICMP echo through the system's ping command, waiting at most one second
  // for the reply; its standard output in the C locale, or nullopt when the
  // command cannot run. The host must already be checked by the caller.
  virtual std::optional<std::string> ping_once(const std::string& host) = 0;
};

}  // namespace nv::platform
