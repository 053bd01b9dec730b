/*
 * Lists processes by reading /proc, giving each one's pid, arguments and executable name, and
 * skipping those without a command line. It also kills processes with SIGKILL and builds the ping
 * command that sends a single echo.
 */
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/linux/native.h"

extern char** environ;

namespace nv::platform::linux_impl {
namespace {

// Returns false for an empty name, so only names made of digits count as process ids.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// /proc/<pid>/cmdline: arguments each ended by a NUL. Kernel threads have none.
std::vector<std::string> read_cmdline(const std::string& proc_dir) {
  std::ifstream in(proc_dir + "/cmdline", std::ios::binary);
  // Reads the whole file; when it cannot be opened, as for a process that has already ended, the
  // text is empty and no arguments result.
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    // A final argument without its NUL is still taken. For example, "a\0b\0" gives ["a","b"] and
    // the loop stops at 4, the size.
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

std::string read_exe_name(const std::string& proc_dir) {
  char buf[4096];
  const ssize_t n = ::readlink((proc_dir + "/exe").c_str(), buf, sizeof buf - 1);
  // An unreadable link, such as one belonging to another user's process, gives an empty name.
  if (n <= 0) return {};
  std::string target(buf, static_cast<std::size_t>(n));
  // A replaced or removed executable still runs; the link then ends in " (deleted)".
  constexpr std::string_view deleted = " (deleted)";
  // Example: "/usr/bin/x (deleted)" becomes "/usr/bin/x", and then "x" after the last slash.
  if (target.size() > deleted.size() && target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  const auto slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

// Copies the environment without any entry for name, then appends one name=value entry, so the
// variable appears exactly once.
std::vector<std::string> environment_with(std::string_view name, std::string_view value) {
  std::vector<std::string> env;
  const std::string prefix = std::string(name) + "=";
  for (char** e = environ; e && *e; ++e)
    if (!std::string_view(*e).starts_with(prefix)) env.emplace_back(*e);
  env.push_back(prefix + std::string(value));
  return env;
}

class ProcTable final : public ProcessTable {
 public:
  Result<std::vector<ProcessInfo>> list() override {
    DIR* dir = ::opendir("/proc");
    if (!dir) return fail(std::string("无法读取 /proc：") + std::strerror(errno));
    std::vector<ProcessInfo> out;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (!all_digits(name)) continue;
      const std::string proc_dir = "/proc/" + std::string(name);
      ProcessInfo info;
      std::from_chars(name.data(), name.data() + name.size(), info.pid);
      info.args = read_cmdline(proc_dir);
      // Processes that ended since the listing, and kernel threads, have no command line.
      if (info.args.empty()) continue;
      info.exe_name = read_exe_name(proc_dir);
      out.push_back(std::move(info));
    }
    ::closedir(dir);
    return out;
  }

  // Rejects pid 0 and negative pids, which kill would apply to whole process groups.
  bool kill(int pid) override { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

  int self_pid() override { return static_cast<int>(::getpid()); }

  CommandLine ping_command(const std::string& host) override {
    // The C locale keeps iputils' reply line as "time=0.045 ms".
    return {"ping", {"-c", "1", "-W", "1", host}, environment_with("LC_ALL", "C")};
  }
};

}  // namespace

std::unique_ptr<ProcessTable> make_process_table() { return std::make_unique<ProcTable>(); }

}  // namespace nv::platform::linux_impl
