#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "base/blocking.h"

namespace nv {

// The asynchronous runtime: async commands, agent watchers, the code exchange.
// Blocking calls (curl, ping, the agent's -v) go to `blocking` and are awaited.
class Runtime {
 public:
  explicit Runtime(unsigned threads = 2) : threads_(threads) {}
  ~Runtime() { stop(); }

  void start() {
    if (!workers_.empty()) return;
    guard_.emplace(io.get_executor());
    for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { io.run(); });
  }
  void stop() {
    guard_.reset();
    io.stop();
    for (auto& t : workers_)
      if (t.joinable()) t.join();
    workers_.clear();
    blocking.join();
  }

  boost::asio::io_context io;
  BlockingWorkers blocking;

 private:
  unsigned threads_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
  std::vector<std::thread> workers_;
};

}  // namespace nv
