#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// The process facility of the supervisor. Everything that differs between
// systems (process groups here, a window-less creation flag elsewhere) stays
// in agent_process.cpp.
namespace nv::frpc {

// The kill end of a launched agent; shared with the registry, usable from any thread.
class AgentHandle {
 public:
  explicit AgentHandle(int pid) : pid_(pid) {}
  int pid() const { return pid_; }
  // Forced termination of the agent and everything it started.
  Status kill();

 private:
  int pid_;
};

// The launched process with its output pipes; owned by its watcher.
class AgentRun;
struct AgentRunDeleter {
  void operator()(AgentRun* run) const;
};
using AgentRunPtr = std::unique_ptr<AgentRun, AgentRunDeleter>;

struct LaunchedAgent {
  std::shared_ptr<AgentHandle> handle;
  AgentRunPtr run;
};

// Starts `program` with `args`, the inherited environment and working folder,
// stdin from the null device and both output streams piped. No other descriptor
// of ours reaches it: the web engine opens its sockets without close-on-exec.
Result<LaunchedAgent> launch_agent(boost::asio::io_context& io, const std::filesystem::path& program,
                                   const std::vector<std::string>& args);

using ChunkFn = std::function<void(std::string_view chunk)>;
using StreamErrorFn = std::function<void(const std::string& text)>;

// Reads both streams until both end. Chunks are cut at line ends, so a line is
// never split between two chunks; calls are serialised on the caller's executor.
boost::asio::awaitable<void> read_agent_output(AgentRun& run, const ChunkFn& on_chunk, const StreamErrorFn& on_error);

// The exit: the exit code when the agent ended by itself (none when killed by
// a signal); an error when the wait itself failed.
struct AgentExit {
  std::optional<int> code;
};
boost::asio::awaitable<Result<AgentExit>> wait_agent_exit(AgentRun& run);

// Reads both streams while waiting for the exit. Once the agent has exited,
// whatever it left running in its group is ended so the pipes close, and the
// reads finish with what was still buffered; pipes still held after `drain_limit`
// (by something that left the group) are closed. Then returns the exit.
boost::asio::awaitable<Result<AgentExit>> watch_agent(AgentRun& run, const ChunkFn& on_chunk, const StreamErrorFn& on_error,
                                                      std::chrono::milliseconds drain_limit);

// Runs `program` with `args` as launch_agent starts an agent, in the environment
// `env` ("NAME=value" entries; ours when empty); waits at most `limit` and returns
// its exit code (-1 after a signal) and the first 64 KiB of its standard output.
// Blocks; for the blocking workers. Also runs a new version's self-test for the updater.
struct CapturedRun {
  int exit_code = -1;
  std::string output;
};
Result<CapturedRun> run_and_capture(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    std::chrono::milliseconds limit, const std::vector<std::string>& env = {});

}  // namespace nv::frpc
