#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/await_callback.h"

namespace nv {

// One piece of work that others join: its answer once known, and who waits for it.
template <class T>
class Flight {
 public:
  using value_type = T;

  // `resume` gets the answer: at once when it is there, else on the answering thread when it comes.
  void on_answer(std::function<void(const T&)> resume) {
    std::unique_lock lock(mutex_);
    if (!answer_) {
      waiting_.push_back(std::move(resume));
      return;
    }
    const T known = *answer_;
    lock.unlock();
    resume(known);
  }

  void answer(const T& value) {
    std::vector<std::function<void(const T&)>> waiting;
    {
      std::lock_guard lock(mutex_);
      answer_ = value;
      waiting.swap(waiting_);
    }
    for (auto& resume : waiting) resume(value);
  }

 private:
  std::mutex mutex_;
  std::optional<T> answer_;
  std::vector<std::function<void(const T&)>> waiting_;
};

// Waits for the flight's answer, on the awaiting coroutine's own executor.
template <class F>
boost::asio::awaitable<typename F::value_type> answer_of(std::shared_ptr<F> flight) {
  using T = typename F::value_type;
  return await_callback<T>([flight](std::function<void(const T&)> resume) { flight->on_answer(std::move(resume)); });
}

}  // namespace nv
