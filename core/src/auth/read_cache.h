#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/flight.h"
#include "base/result.h"
#include "auth/http_client.h"

namespace nv::auth {

using ReadAnswer = Result<HttpResponse>;

// How long an answered read started ahead of the page waits for the page's request.
inline constexpr std::chrono::milliseconds kReadKeptFor{5000};

// One read started ahead of the page: running, then answered.
using ReadFlight = Flight<ReadAnswer>;

// Reads started before the page asks for them, keyed by the whole request (its
// Authorization among it, so never across accounts). A kept read goes to as many
// identical requests as it was started for (the page's own count of them), then
// no more, running or answered; an answer is kept a short while; failures are not
// kept. Writes and sign-out drop everything.
class ReadCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ReadCache(std::chrono::milliseconds keep_for = kReadKeptFor, Clock clock = std::chrono::steady_clock::now)
      : keep_for_(keep_for), clock_(std::move(clock)) {}

  // Registers a read about to go out, for `asks` identical requests; null when an
  // identical one is kept already.
  std::shared_ptr<ReadFlight> begin(const std::string& key, int asks = 1);
  // The read's answer goes to whoever joined it; it stays for the page only when worth keeping.
  void settle(const std::string& key, const std::shared_ptr<ReadFlight>& flight, const ReadAnswer& answer);
  // The kept read for an identical request, as often as it was started for; null when
  // there is none (left) or it is stale.
  std::shared_ptr<ReadFlight> take(const std::string& key);
  void drop_all();

 private:
  struct Kept {
    std::shared_ptr<ReadFlight> flight;
    std::optional<std::chrono::steady_clock::time_point> answered_at;
    int asks_left = 1;
  };
  bool stale(const Kept& kept) const;

  const std::chrono::milliseconds keep_for_;
  const Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Kept> kept_;
};

// Only a success with a 2xx status is kept and handed out; anything else, the
// page's request asks again itself.
bool worth_keeping(const ReadAnswer& answer);

// The cache key of a request: method, URL, headers (names case-folded, in order of name) and body.
std::string read_key(const HttpRequest& request);

}  // namespace nv::auth
