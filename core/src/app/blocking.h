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

namespace nv {

// Threads for blocking calls (curl, libsecret, ping, the agent's -v). A call
// never waits for another: when every worker is busy a new one starts, so a
// request's time-out runs from the call, not from the end of a queue. Workers
// idle for a while end; join() waits for the running calls.
class BlockingWorkers {
 public:
  explicit BlockingWorkers(std::chrono::milliseconds idle_limit = std::chrono::seconds(30));
  ~BlockingWorkers();
  BlockingWorkers(const BlockingWorkers&) = delete;
  BlockingWorkers& operator=(const BlockingWorkers&) = delete;

  // Ignored after join().
  void post(std::function<void()> job);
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

// Runs a blocking call on the blocking workers and resumes the awaiting
// coroutine on its own executor. `fn` must not throw.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking(BlockingWorkers& workers, F fn) {
  using R = std::invoke_result_t<F&>;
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
    workers.post([job] {
      auto result = std::make_shared<R>(job->call());
      auto executor = job->work.get_executor();
      boost::asio::post(executor, [job, result]() mutable {
        job->work.reset();
        std::move(job->handler)(std::move(*result));
      });
    });
  };
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(R)>(std::move(initiate),
                                                                                     boost::asio::use_awaitable, std::move(fn));
}

}  // namespace nv
