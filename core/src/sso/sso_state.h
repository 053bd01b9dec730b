#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/guarded.h"

namespace nv::sso {

// Set means "stop": the only link between the commands and a running listener.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct PendingLogin {
  std::string login_url;  // kept for sso_reopen
  CancelFlag cancel;
};

// The listener threads, so that none outlives the state it reports into: on
// destruction every listener is told to stop and is joined (within one poll).
class ListenerThreads {
 public:
  ListenerThreads() = default;
  ListenerThreads(const ListenerThreads&) = delete;
  ListenerThreads& operator=(const ListenerThreads&) = delete;
  ~ListenerThreads();

  void start(CancelFlag cancel, std::function<void()> body);

 private:
  struct Entry {
    CancelFlag cancel;
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The pending browser sign-in, if any.
struct SsoState {
  Guarded<std::optional<PendingLogin>> pending;
  ListenerThreads listeners;  // declared last: joined before `pending` goes away
};

}  // namespace nv::sso
