#pragma once
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/result.h"

namespace nv {

// Threads for blocking calls (curl, libsecret, ping, the agent's -v). A call
// never waits for another: when every worker is busy a new one starts, so a
// request's time-out runs from the call, not from the end of a queue. A page
// that floods slow calls meets the bound instead of the thread limit: past
// kMaxBlockingWorkers busy workers a call is refused. Workers idle for a while
// end; join() waits for the running calls.
inline constexpr std::size_t kMaxBlockingWorkers = 64;
inline constexpr char kBlockingWorkersBusy[] = "同时进行的后台操作过多（上限 64 个），请稍后再试";

class BlockingWorkers {
 public:
  explicit BlockingWorkers(std::chrono::milliseconds idle_limit = std::chrono::seconds(30));
  ~BlockingWorkers();
  BlockingWorkers(const BlockingWorkers&) = delete;
  BlockingWorkers& operator=(const BlockingWorkers&) = delete;

  // Refused (kBlockingWorkersBusy) when every one of kMaxBlockingWorkers is busy;
  // the job is then dropped unrun. Ignored after join().
  Status post(std::function<void()> job);
  void join();

  // Workers alive now (busy or idle).
  std::size_t size() const;

 private:
  void work();
  void reap_finished_locked(std::vector<std::thread>& out);

  const std::chrono::milliseconds idle_limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// What awaiting a blocking call gives: a call that can fail already says so in
// its Result, and a refusal joins its errors; any other value is wrapped.
template <class R>
struct BlockingOutcome {
  using type = Result<R>;
};
template <class T>
struct BlockingOutcome<Result<T>> {
  using type = Result<T>;
};

// Runs a blocking call on the blocking workers and resumes the awaiting
// coroutine on its own executor, with the call's value or the workers' refusal.
// `fn` must not throw.
template <class F>
boost::asio::awaitable<typename BlockingOutcome<std::invoke_result_t<F&>>::type> run_blocking(BlockingWorkers& workers,
                                                                                             F fn) {
  using R = std::invoke_result_t<F&>;
  using Out = typename BlockingOutcome<R>::type;
  // Parameters, not lambda captures, carry `fn`: a coroutine lambda's captures
  // die with the lambda object while its frame lives on.
  auto initiate = [&workers](auto handler, F call) {
    using Handler = decltype(handler);
    struct Job {
      Handler handler;
      F call;
      boost::asio::executor_work_guard<boost::asio::associated_executor_t<Handler>> work;
    };
    auto executor = boost::asio::get_associated_executor(handler);
    auto job = std::make_shared<Job>(Job{std::move(handler), std::move(call), boost::asio::make_work_guard(executor)});
    auto complete = [job](Out outcome) {
      auto result = std::make_shared<Out>(std::move(outcome));
      boost::asio::post(job->work.get_executor(), [job, result]() mutable {
        job->work.reset();
        std::move(job->handler)(std::move(*result));
      });
    };
    // Completed through the executor, never inline: the awaiting frame is still being suspended.
    if (auto started = workers.post([job, complete] { complete(Out(job->call())); }); !started)
      complete(Out(fail(started.error())));
  };
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(Out)>(
      std::move(initiate), boost::asio::use_awaitable, std::move(fn));
}

}  // namespace nv
