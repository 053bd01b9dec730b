/*
 * Runs blocking jobs on a pool of threads that grows on demand up to kMaxBlockingWorkers and
 * shrinks when workers sit idle. post() hands a job to an idle worker if one is free for it, or
 * else starts a thread. work() is the loop each worker runs. A worker that times out records its
 * id in finished_, and the next post() joins it. The mutex guards the job queue, the thread list,
 * finished_, the idle count and the stop flag, and all of them are read together.
 */
#include "base/blocking.h"

#include <algorithm>

namespace nv {

BlockingWorkers::BlockingWorkers(std::chrono::milliseconds idle_limit) : idle_limit_(idle_limit) {}

BlockingWorkers::~BlockingWorkers() { join(); }

Status BlockingWorkers::post(std::function<void()> job) {
  std::vector<std::thread> done;
  Status posted = ok_status();
  {
    std::lock_guard lock(mutex_);
    // After join() a job is dropped unrun and still reported as posted.
    if (stopping_) return ok_status();
    reap_finished_locked(done);
    // Hand off only when there are more idle workers than queued jobs. With 2 idle and 1 queued,
    // the third job wakes a worker; with 1 idle and 1 queued it needs a new thread.
    if (idle_ > jobs_.size()) {
      jobs_.push_back(std::move(job));
      wake_.notify_one();
    } else if (threads_.size() < kMaxBlockingWorkers) {
      jobs_.push_back(std::move(job));
      threads_.emplace_back([this] { work(); });
    } else {
      posted = fail(kBlockingWorkersBusy);
    }
  }
  // Joined outside the lock, because an exiting worker holds mutex_ until work() returns.
  for (auto& t : done) t.join();
  return posted;
}

void BlockingWorkers::join() {
  std::vector<std::thread> all;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    all.swap(threads_);
    // Every thread is in `all` and joined below, so the recorded ids are no longer needed.
    finished_.clear();
  }
  wake_.notify_all();
  for (auto& t : all)
    if (t.joinable()) t.join();
}

std::size_t BlockingWorkers::size() const {
  std::lock_guard lock(mutex_);
  // Finished threads stay in threads_ until reaped, so they are subtracted here.
  return threads_.size() - finished_.size();
}

void BlockingWorkers::reap_finished_locked(std::vector<std::thread>& out) {
  for (const auto id : finished_) {
    auto it = std::find_if(threads_.begin(), threads_.end(), [id](const std::thread& t) { return t.get_id() == id; });
    if (it == threads_.end()) continue;
    out.push_back(std::move(*it));
    threads_.erase(it);
  }
  finished_.clear();
}

void BlockingWorkers::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    // Returns false only when the time-out passed with no job and no stop.
    const bool woken = wake_.wait_for(lock, idle_limit_, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (!jobs_.empty() && !stopping_) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
      continue;
    }
    // Jobs still queued at stop are never run.
    if (stopping_ || !woken) break;
  }
  // Joined by the next post() or by join().
  if (!stopping_) finished_.push_back(std::this_thread::get_id());
}

}  // namespace nv
