#pragma once
#include <cstddef>
#include <map>

namespace nv::platform::linux_impl {

// Reads rtnetlink notifications (link, address and route groups) and tells
// when one says the network may work again: a link that came up with carrier,
// a routable address added, a default route added. Going down is no news.
class RouteNews {
 public:
  // One datagram as received; malformed parts are skipped.
  bool network_back(const void* data, std::size_t size);

 private:
  // Links last seen up and running, by index; a link never seen counts as down.
  std::map<int, bool> running_;
};

}  // namespace nv::platform::linux_impl
