/*
 * Keeps reads started ahead of the page, keyed by read_key, with every map access under one mutex.
 * begin registers a running flight, settle records its answer time or erases a failure, take hands
 * the flight to a requester and counts down its asks, and drop_all empties the map. An entry is
 * stale only once answered and older than keep_for_.
 */
#include "auth/read_cache.h"

#include <algorithm>
#include <cctype>

namespace nv::auth {

// Entries still running have no answered_at and never count as stale.
bool ReadCache::stale(const Kept& kept) const { return kept.answered_at && clock_() - *kept.answered_at > keep_for_; }

std::shared_ptr<ReadFlight> ReadCache::begin(const std::string& key, int asks) {
  std::lock_guard lock(mutex_);
  // A live entry blocks a second start; a stale one is replaced.
  if (auto it = kept_.find(key); it != kept_.end() && !stale(it->second)) return nullptr;
  auto flight = std::make_shared<ReadFlight>();
  // asks below 1 count as 1.
  kept_[key] = Kept{flight, std::nullopt, std::max(asks, 1)};
  return flight;
}

void ReadCache::settle(const std::string& key, const std::shared_ptr<ReadFlight>& flight, const ReadAnswer& answer) {
  {
    std::lock_guard lock(mutex_);
    // Gone when taken or dropped meanwhile; then nothing is kept.
    if (auto it = kept_.find(key); it != kept_.end() && it->second.flight == flight) {
      if (worth_keeping(answer))
        it->second.answered_at = clock_();
      else
        kept_.erase(it);
    }
  }
  // The flight is answered after the lock is released, so requesters that joined it hear even when
  // the entry is gone.
  flight->answer(answer);
}

std::shared_ptr<ReadFlight> ReadCache::take(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = kept_.find(key);
  if (it == kept_.end()) return nullptr;
  if (stale(it->second)) {
    kept_.erase(it);
    return nullptr;
  }
  auto flight = it->second.flight;
  // Begun with asks 2, the first take leaves 1 and the second erases the entry; a third identical
  // request finds nothing and sends itself.
  if (--it->second.asks_left == 0) kept_.erase(it);
  return flight;
}

void ReadCache::drop_all() {
  std::lock_guard lock(mutex_);
  kept_.clear();
}

bool worth_keeping(const ReadAnswer& answer) { return answer && answer->status >= 200 && answer->status <= 299; }

std::string read_key(const HttpRequest& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : request.headers) {
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    headers.emplace_back(std::move(folded), value);
  }
  std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Each field with its length, so no two requests share a key.
  std::string key;
  // "GET" becomes "3:GET", so text inside a URL, header or body cannot pass for a field boundary.
  const auto field = [&key](const std::string& text) { key += std::to_string(text.size()) + ':' + text; };
  field(request.method);
  field(request.url);
  key += std::to_string(headers.size()) + ';';
  for (const auto& [name, value] : headers) {
    field(name);
    field(value);
  }
  // "+" or "-" tells an absent body from an empty one.
  key += request.body ? "+" : "-";
  if (request.body) field(*request.body);
  return key;
}

}  // namespace nv::auth
