/*
 * Keeps one thread per listener, each with a finished flag. start reaps the threads whose body has
 * returned before adding the new one, and the destructor sets every cancel flag and joins them
 * all.
 */
#include "sso/sso_state.h"

namespace nv::sso {

void ListenerThreads::start(CancelFlag cancel, std::function<void()> body) {
  std::vector<Entry> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->finished->load()) {
        done.push_back(std::move(*it));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), finished] {
      body();
      finished->store(true);
    });
    entries_.push_back({std::move(cancel), std::move(finished), std::move(thread)});
  }
  // Joined outside the lock; these bodies have already returned.
  for (auto& entry : done) entry.thread.join();
}

ListenerThreads::~ListenerThreads() {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(entries_);
  }
  // All flags are set first, so the threads stop together rather than one per join.
  for (auto& entry : entries) entry.cancel->store(true);
  for (auto& entry : entries)
    if (entry.thread.joinable()) entry.thread.join();
}

}  // namespace nv::sso
