#include "frpc/agent_process.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/process/v2/environment.hpp>
#include <boost/process/v2/process.hpp>
#include <boost/process/v2/stdio.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

#if defined(BOOST_PROCESS_V2_POSIX)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace nv::frpc {

namespace asio = boost::asio;
namespace bp = boost::process::v2;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

#if defined(BOOST_PROCESS_V2_POSIX)
// The agent leads its own process group, so one kill also ends whatever it started;
// and it holds only the standard descriptors (and the launcher's own error pipe).
// Boost 1.81's launcher leaves open every descriptor below that pipe (its gap loop
// compares a descriptor with itself), and the web engine opens its sockets without
// close-on-exec. Runs after process_stdio has set up 0, 1 and 2.
struct OwnGroupOnlyListedDescriptors {
  template <class Launcher>
  bp::error_code on_exec_setup(Launcher& launcher, const bp::filesystem::path&, const char* const*&) {
    if (::setpgid(0, 0) != 0) return bp::error_code(errno, bp::system_category());
    auto keep = launcher.fd_whitelist;
    std::sort(keep.begin(), keep.end());
    unsigned first = 0;
    for (const int fd : keep) {
      if (fd < 0 || static_cast<unsigned>(fd) < first) continue;
      if (static_cast<unsigned>(fd) > first) ::close_range(first, static_cast<unsigned>(fd) - 1, 0);
      first = static_cast<unsigned>(fd) + 1;
    }
    if (::close_range(first, ~0U, 0) != 0) return bp::error_code(errno, bp::system_category());
    return {};
  }
};
using LaunchInit = OwnGroupOnlyListedDescriptors;

std::optional<int> exit_code_of(int native_status) {
  if (WIFEXITED(native_status)) return WEXITSTATUS(native_status);
  return std::nullopt;  // killed by a signal: no exit code to report
}

Status kill_group(int pid) {
  if (pid <= 0) return ok_status();
  if (::kill(-pid, SIGKILL) == 0 || errno == ESRCH) return ok_status();
  return fail(std::error_code(errno, std::generic_category()).message());
}
#else
// Windows: CREATE_NO_WINDOW and a job object belong here.
struct NoInit {};
using LaunchInit = NoInit;
std::optional<int> exit_code_of(int native_status) { return native_status; }
Status kill_group(int) { return fail("不支持的平台"); }
#endif

// A line longer than this is passed on in pieces rather than held without bound.
constexpr std::size_t kMaxPendingLine = 64 * 1024;

}  // namespace

class AgentRun {
 public:
  explicit AgentRun(asio::io_context& io) : out(io), err(io), process(io.get_executor()) {}
  asio::readable_pipe out;
  asio::readable_pipe err;
  bp::process process;
};

void AgentRunDeleter::operator()(AgentRun* run) const {
  // A process that is still running is killed and reaped by its destructor.
  delete run;
}

Status AgentHandle::kill() { return kill_group(pid_); }

namespace {

// `extra` are further initialisers of the launcher, such as an environment.
template <class... Extra>
Result<LaunchedAgent> launch(asio::io_context& io, const std::filesystem::path& program,
                             const std::vector<std::string>& args, Extra&&... extra) {
  try {
    AgentRunPtr run(new AgentRun(io));
    // The forked child re-initialises the launching context (notify_fork); on the
    // shared runtime another thread may hold that context's locks at fork time and
    // the child would hang before exec. A private context nobody runs avoids that;
    // the process is then watched on the runtime through its pid.
    asio::io_context launch_context(1);
    bp::error_code ec;
    auto process =
        bp::default_process_launcher()(launch_context.get_executor(), ec, bp::filesystem::path(program.string()), args,
                                       bp::process_stdio{nullptr, run->out, run->err}, LaunchInit{},
                                       std::forward<Extra>(extra)...);
    if (ec) return fail(ec.message());
    const auto pid = process.id();
    process.detach();
    run->process = bp::process(io.get_executor(), pid);
    auto handle = std::make_shared<AgentHandle>(run->process.id());
    return LaunchedAgent{std::move(handle), std::move(run)};
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace

Result<LaunchedAgent> launch_agent(asio::io_context& io, const std::filesystem::path& program,
                                   const std::vector<std::string>& args) {
  return launch(io, program, args);
}

namespace {

// The callbacks must outlive the read; callers keep them in their own frame.
asio::awaitable<void> pump_stream(asio::readable_pipe& pipe, const ChunkFn& on_chunk, const StreamErrorFn& on_error) {
  std::array<char, 16 * 1024> buffer;
  std::string pending;
  for (;;) {
    auto [ec, n] = co_await pipe.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (n > 0) {
      pending.append(buffer.data(), n);
      const auto last_newline = pending.rfind('\n');
      if (last_newline != std::string::npos) {
        on_chunk(std::string_view(pending).substr(0, last_newline + 1));
        pending.erase(0, last_newline + 1);
      } else if (pending.size() > kMaxPendingLine) {
        on_chunk(pending);
        pending.clear();
      }
    }
    if (ec) {
      if (!pending.empty()) on_chunk(pending);
      if (ec != asio::error::eof && ec != asio::error::operation_aborted) on_error(ec.message());
      co_return;
    }
  }
}

}  // namespace

asio::awaitable<void> read_agent_output(AgentRun& run, const ChunkFn& on_chunk, const StreamErrorFn& on_error) {
  // Built outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
  auto both = pump_stream(run.out, on_chunk, on_error) && pump_stream(run.err, on_chunk, on_error);
  co_await std::move(both);
}

asio::awaitable<Result<AgentExit>> wait_agent_exit(AgentRun& run) {
  auto [ec, code] = co_await run.process.async_wait(asio::as_tuple(asio::use_awaitable));
  (void)code;
  if (ec) co_return fail(ec.message());
  co_return AgentExit{exit_code_of(run.process.native_exit_code())};
}

namespace {

struct Watch {
  bool reads_done = false;
  asio::steady_timer drained;
};

asio::awaitable<void> read_then_signal(AgentRun& run, const ChunkFn& on_chunk, const StreamErrorFn& on_error,
                                       Watch& watch) {
  co_await read_agent_output(run, on_chunk, on_error);
  watch.reads_done = true;
  watch.drained.cancel();
}

asio::awaitable<Result<AgentExit>> exit_then_end_group(AgentRun& run, Watch& watch,
                                                       std::chrono::milliseconds drain_limit) {
  auto exit = co_await wait_agent_exit(run);
  // The group outlives its leader while a child it started is alive; that child
  // holds our pipes. The group id is not reused while any member lives.
  (void)kill_group(run.process.id());
  if (!watch.reads_done) {
    watch.drained.expires_after(drain_limit);
    co_await watch.drained.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  if (!watch.reads_done) {
    bp::error_code ignored;
    run.out.close(ignored);
    run.err.close(ignored);
  }
  co_return exit;
}

}  // namespace

asio::awaitable<Result<AgentExit>> watch_agent(AgentRun& run, const ChunkFn& on_chunk, const StreamErrorFn& on_error,
                                               std::chrono::milliseconds drain_limit) {
  // The executor is named: as a temporary of the co_await expression GCC 12
  // destroys it twice, which frees the strand under our feet.
  const auto executor = co_await asio::this_coro::executor;
  Watch watch{false, asio::steady_timer(executor)};
  // Built outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
  auto both = read_then_signal(run, on_chunk, on_error, watch) && exit_then_end_group(run, watch, drain_limit);
  auto exit = co_await std::move(both);
  co_return exit;
}

namespace {
// A version or a self-test line is short; a program that keeps printing is read and dropped.
constexpr std::size_t kMaxCapturedBytes = 64 * 1024;
}  // namespace

Result<CapturedRun> run_and_capture(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    std::chrono::milliseconds limit, const std::vector<std::string>& env) {
  try {
    asio::io_context io;
    auto launched = env.empty() ? launch(io, program, args) : launch(io, program, args, bp::process_environment(env));
    if (!launched) return fail(launched.error());
    AgentRun& run = *launched->run;
    CapturedRun captured;
    bool finished = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          std::array<char, 4096> buffer;
          for (;;) {
            auto [ec, n] = co_await run.out.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
            captured.output.append(buffer.data(), std::min(n, kMaxCapturedBytes - captured.output.size()));
            if (ec) break;
          }
          auto exit = co_await wait_agent_exit(run);
          if (exit && exit->code) captured.exit_code = *exit->code;
          finished = true;
        },
        asio::detached);
    // Standard error is not wanted; draining it keeps a chatty agent from blocking.
    const ChunkFn ignore_chunk = [](std::string_view) {};
    const StreamErrorFn ignore_error = [](const std::string&) {};
    asio::co_spawn(io, pump_stream(run.err, ignore_chunk, ignore_error), asio::detached);
    io.run_for(limit);
    if (!finished) {
      launched->handle->kill();
      return fail(program.filename().string() + " 未在规定时间内结束");
    }
    return captured;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace nv::frpc
