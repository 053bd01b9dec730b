#pragma once
#include <string>
#include <vector>

namespace nv::platform {

struct ProcessInfo {
  int pid = 0;
  std::vector<std::string> args;  // the command line, one entry per argument
  std::string exe_name;           // file name of the running executable, may be empty
};

// A read of the running processes and a forced kill, for the orphan clean-up.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  virtual std::vector<ProcessInfo> list() = 0;
  virtual bool kill(int pid) = 0;
  virtual int self_pid() = 0;
};

}  // namespace nv::platform
