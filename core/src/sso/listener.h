#pragma once
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nv::sso {

inline constexpr std::chrono::seconds kCallbackDeadline{300};
inline constexpr std::chrono::milliseconds kPollInterval{120};

struct ListenOutcome {
  enum class Kind {
    Cancelled,  // the flag was set: nothing to report
    TimedOut,
    Refused,    // a callback was answered with the failure page
    Code,       // a callback was answered with the success page
  };
  Kind kind = Kind::Cancelled;
  std::string error_code;  // Refused: the "sso-error" code
  std::string code;        // Code: the authorization code
};

// The one-shot loopback server the browser is sent back to. Serves exactly one
// callback; anything else gets 400 or 204 and the wait goes on.
class CallbackListener {
 public:
  // 127.0.0.1 on a port the system picks, non-blocking.
  static Result<std::unique_ptr<CallbackListener>> open();
  ~CallbackListener();
  CallbackListener(const CallbackListener&) = delete;
  CallbackListener& operator=(const CallbackListener&) = delete;

  std::uint16_t port() const { return port_; }

  // Polls until one callback is served, the flag is set or `limit` has passed.
  // The listening socket is closed before the answer goes out, so a later
  // request finds the port shut.
  ListenOutcome serve(std::string_view expected_state, const std::atomic<bool>& cancel,
                      std::chrono::steady_clock::duration limit = kCallbackDeadline);

 private:
  CallbackListener();
  struct Connection;
  enum class Progress { Waiting, LineReady, Broken };
  static Progress pump(Connection& connection);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
};

}  // namespace nv::sso
