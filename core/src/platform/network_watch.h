#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace nv::platform {

// What brought the network back: the machine woke from sleep, or a link,
// an address or a default route appeared.
enum class NetworkChange { Resumed, NetworkBack };

inline const char* change_text(NetworkChange change) {
  return change == NetworkChange::Resumed ? "resume" : "network";
}

using NetworkChangeFn = std::function<void(NetworkChange)>;

// Tells the core when the network may work again. Reports come from the
// watcher's own thread, at most one per coalescing window.
class NetworkWatcher {
 public:
  virtual ~NetworkWatcher() = default;
  // Once; later calls are ignored. Without the system's sources the watcher
  // does nothing and says so in one log line.
  virtual void start(NetworkChangeFn report) = 0;
  // Joins the watcher's thread; no report arrives after it returns.
  virtual void stop() = 0;
};

// A waking laptop or a flapping link sends a burst of changes: the first is
// reported at once, the rest of the burst (until `window` after that report) is not.
class ChangeCoalescer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ChangeCoalescer(std::chrono::milliseconds window = std::chrono::seconds(2)) : window_(window) {}

  // Whether the change seen at `now` is to be reported.
  bool admit(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (last_report_ && now - *last_report_ < window_) return false;
    last_report_ = now;
    return true;
  }

 private:
  std::mutex mutex_;
  std::chrono::milliseconds window_;
  std::optional<Clock::time_point> last_report_;
};

}  // namespace nv::platform
