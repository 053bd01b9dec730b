#include "auth/connection_pool.h"

#include <array>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace nv::auth {
namespace {

struct Submitted {
  CURL* handle = nullptr;
  std::promise<CURLcode> done;
};

class ConnectionPool {
 public:
  ConnectionPool() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    // TLS sessions live per easy handle unless shared; a fresh handle per request
    // would otherwise never resume one.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    driver_ = std::thread([this] { drive(); });
    // Lives until the process ends: a transfer may still be running when static
    // objects go, and the sockets close with the process anyway.
    driver_.detach();
  }

  CURLcode perform(CURL* handle) {
    if (!multi_ || !share_) return CURLE_FAILED_INIT;
    // Set here, not on the pool's thread: the caller still owns the handle.
    curl_easy_setopt(handle, CURLOPT_SHARE, share_);
    std::future<CURLcode> result;
    {
      std::lock_guard guard(queue_mutex_);
      queue_.push_back(Submitted{handle, {}});
      result = queue_.back().done.get_future();
    }
    curl_multi_wakeup(multi_);
    return result.get();
  }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ConnectionPool*>(user)->locks_.at(static_cast<std::size_t>(data)).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<ConnectionPool*>(user)->locks_.at(static_cast<std::size_t>(data)).unlock();
  }

  void start_submitted(std::map<CURL*, std::promise<CURLcode>>& running) {
    std::deque<Submitted> fresh;
    {
      std::lock_guard guard(queue_mutex_);
      fresh.swap(queue_);
    }
    for (auto& item : fresh) {
      if (curl_multi_add_handle(multi_, item.handle) != CURLM_OK) {
        item.done.set_value(CURLE_FAILED_INIT);
        continue;
      }
      running.emplace(item.handle, std::move(item.done));
    }
  }

  void finish_done(std::map<CURL*, std::promise<CURLcode>>& running) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message goes away with the removal.
      CURL* handle = message->easy_handle;
      const CURLcode code = message->data.result;
      curl_multi_remove_handle(multi_, handle);
      if (auto it = running.find(handle); it != running.end()) {
        it->second.set_value(code);
        running.erase(it);
      }
    }
  }

  void drive() {
    std::map<CURL*, std::promise<CURLcode>> running;
    for (;;) {
      start_submitted(running);
      int active = 0;
      curl_multi_perform(multi_, &active);
      finish_done(running);
      // Woken early by a submission; curl shortens the wait to its own next time-out.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  std::mutex queue_mutex_;
  std::deque<Submitted> queue_;
  std::thread driver_;
};

}  // namespace

CURLcode perform_pooled(CURL* handle) {
  // Never destroyed: see the driver thread.
  static ConnectionPool* pool = new ConnectionPool();
  return pool->perform(handle);
}

}  // namespace nv::auth
