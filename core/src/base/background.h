#pragma once
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/log.h"

namespace nv {

// The core's few dedicated threads (first window, suspend sweep). Each gets a
// stop token; the owner stops and joins them all before the state they use goes away.
class BackgroundThreads {
 public:
  BackgroundThreads() = default;
  BackgroundThreads(const BackgroundThreads&) = delete;
  BackgroundThreads& operator=(const BackgroundThreads&) = delete;
  ~BackgroundThreads() { stop_and_join(); }

  // Ignored once stopping has begun.
  void start(std::function<void(std::stop_token)> body) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    threads_.emplace_back([body = std::move(body)](std::stop_token stop) {
      // An escaping exception would end the whole program from a helper thread.
      try {
        body(stop);
      } catch (const std::exception& e) {
        log::app()->error("后台线程异常结束: {}", e.what());
      } catch (...) {
        log::app()->error("后台线程异常结束");
      }
    });
  }

  // Sleeps for `delay` unless stopped first; false when stopped.
  bool sleep_for(std::stop_token stop, std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, stop, delay, [] { return false; }) && !stop.stop_requested();
  }

  void request_stop() {
    std::vector<std::stop_source> sources;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (auto& t : threads_) sources.push_back(t.get_stop_source());
    }
    // Outside the lock: a stop wakes sleepers, which then take the lock.
    for (auto& source : sources) source.request_stop();
  }

  // Waits for every thread, including ones started while waiting.
  void join_all() {
    for (;;) {
      std::vector<std::jthread> batch;
      {
        std::lock_guard lock(mutex_);
        if (threads_.empty()) return;
        batch.swap(threads_);
      }
      for (auto& t : batch)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
        else if (t.joinable()) t.detach();
    }
  }

  void stop_and_join() {
    request_stop();
    join_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<std::jthread> threads_;
  bool stopping_ = false;
};

}  // namespace nv
