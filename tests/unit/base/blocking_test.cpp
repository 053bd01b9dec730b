/*
 * Tests the bounded pool of blocking workers, both by posting jobs directly and by awaiting them
 * through run_blocking in a coroutine. Gate jobs hold kMaxBlockingWorkers threads at once, so the
 * next call meets the bound and must be refused with kBlockingWorkersBusy. When the calls are
 * awaited, the refusal comes back as the Result's error, both for a plain value and for a callable
 * that returns a Result. Gate shares one mutex and condition variable between the job threads and
 * the test thread. Each test waits until every job is inside the gate before probing the bound,
 * and until every job has left before expecting calls to be taken again.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <future>
#include <mutex>

#include "base/blocking.h"

namespace nv {
namespace {

// Holds every job it is given until opened; counts those running meanwhile.
class Gate {
 public:
  // Each job raises running_ on entry, blocks until open_ is set, then lowers it, notifying on
  // both edges so wait_running sees each change; the lambda captures this, so the Gate must
  // outlive every thread running it.
  std::function<void()> job() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++running_;
      changed_.notify_all();
      // The predicate wait covers spurious wakeups and the case where open() already ran before
      // this job arrived.
      changed_.wait(lock, [this] { return open_; });
      --running_;
      changed_.notify_all();
    };
  }
  // Gives up after 20 seconds and returns false, so a pool that never starts or never finishes the
  // jobs fails the assertion instead of hanging the test.
  bool wait_running(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return running_ == n; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    // Setting the flag under the lock before notifying means no job can check open_ and then miss
    // the wakeup.
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t running_ = 0;
  bool open_ = false;
};

TEST(BlockingWorkers, RefusesTheCallPastTheBoundWhileTheOthersRunAndTakesCallsAgainOnceOneIsFree) {
  Gate gate;  // outlives the workers, which join in their destructor
  BlockingWorkers workers;
  for (std::size_t i = 0; i < kMaxBlockingWorkers; ++i) ASSERT_TRUE(workers.post(gate.job()).ok()) << i;
  // Only once all jobs are inside the gate is the pool surely full, so the next post meets the
  // bound on every run instead of racing the thread start-up.
  ASSERT_TRUE(gate.wait_running(kMaxBlockingWorkers)) << "the first 64 calls run at once, none waits for another";

  bool ran = false;
  // ran would be set only if the refused call were run later; it is checked after join().
  const Status refused = workers.post([&ran] { ran = true; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kBlockingWorkersBusy);
  EXPECT_EQ(workers.size(), kMaxBlockingWorkers);

  gate.open();
  // Waiting until no job is inside the gate means the earlier jobs have returned before the next
  // post, which must be accepted.
  ASSERT_TRUE(gate.wait_running(0));
  std::promise<void> done;
  ASSERT_TRUE(workers.post([&done] { done.set_value(); }).ok());
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // join() waits for all posted work, so the last check of ran cannot race a late run.
  workers.join();
  EXPECT_FALSE(ran) << "a refused call never runs later";
}

// The awaiting coroutine learns of the refusal as an error: beside a plain value,
// and as the error of a call that can fail by itself.
TEST(BlockingWorkers, AnAwaitedCallPastTheBoundEndsWithTheRefusal) {
  Gate gate;
  BlockingWorkers workers;
  for (std::size_t i = 0; i < kMaxBlockingWorkers; ++i) ASSERT_TRUE(workers.post(gate.job()).ok());
  ASSERT_TRUE(gate.wait_running(kMaxBlockingWorkers));

  boost::asio::io_context io;
  Result<int> plain = 0;
  Result<std::string> fallible = std::string();
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        auto number = [] { return 7; };
        // The pool is still full, so the co_await yields a failed Result with kBlockingWorkersBusy
        // instead of 7.
        plain = co_await run_blocking(workers, std::move(number));
        auto text = [] { return Result<std::string>(std::string("ok")); };
        // For a callable that already returns a Result, the refusal arrives as that Result's own
        // error, not wrapped in a second layer.
        fallible = co_await run_blocking(workers, std::move(text));
      },
      boost::asio::detached);
  // The coroutine is the only work on io, so run() returns once it finishes.
  io.run();
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error(), kBlockingWorkersBusy);
  ASSERT_FALSE(fallible.ok());
  EXPECT_EQ(fallible.error(), kBlockingWorkersBusy);

  gate.open();
  ASSERT_TRUE(gate.wait_running(0));
  // run() stopped the context when it ran out of work; restart() is needed before it can run
  // again.
  io.restart();
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        auto number = [] { return 7; };
        plain = co_await run_blocking(workers, std::move(number));
      },
      boost::asio::detached);
  io.run();
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, 7);
}

}  // namespace
}  // namespace nv
