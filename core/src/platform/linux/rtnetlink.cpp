/*
 * Scans one rtnetlink datagram and says whether any message in it means the network may work
 * again. Link messages update a per-index record of whether each link was up and running, so only
 * a change from not running to running counts. Added addresses with universe or site scope count,
 * as does an added default unicast route in the main table. Removals and all other message types
 * count for nothing.
 */
#include "platform/linux/rtnetlink.h"

#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace nv::platform::linux_impl {
namespace {

// rtm_table has only 8 bits, so an RTA_TABLE attribute, when present, overrides it; left is the
// number of attribute bytes that follow the rtmsg header.
unsigned route_table(const rtmsg* route, std::size_t length) {
  unsigned table = route->rtm_table;
  int left = static_cast<int>(length - NLMSG_LENGTH(sizeof(rtmsg)));
  for (auto* attr = RTM_RTA(route); RTA_OK(attr, left); attr = RTA_NEXT(attr, left))
    if (attr->rta_type == RTA_TABLE && RTA_PAYLOAD(attr) >= sizeof(unsigned))
      table = *static_cast<const unsigned*>(RTA_DATA(attr));
  return table;
}

}  // namespace

bool RouteNews::network_back(const void* data, std::size_t size) {
  bool back = false;
  int left = static_cast<int>(size);
  // NLMSG_OK stops the scan at a truncated message.
  for (auto* msg = static_cast<const nlmsghdr*>(data); NLMSG_OK(msg, left); msg = NLMSG_NEXT(msg, left)) {
    switch (msg->nlmsg_type) {
      case RTM_NEWLINK:
      case RTM_DELLINK: {
        // Messages too short for their header are skipped.
        if (msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) break;
        const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(msg));
        if (link->ifi_flags & IFF_LOOPBACK) break;
        // A link counts as running only when it has both IFF_UP and IFF_RUNNING (carrier);
        // RTM_DELLINK always counts as not running.
        const bool running = msg->nlmsg_type == RTM_NEWLINK && (link->ifi_flags & IFF_UP) && (link->ifi_flags & IFF_RUNNING);
        // operator[] inserts false for an index never seen, so the first RTM_NEWLINK of a link
        // that is already running counts as back.
        bool& was = running_[link->ifi_index];
        if (running && !was) back = true;
        was = running;
        // Forgotten after deletion, so a reused index starts as down.
        if (msg->nlmsg_type == RTM_DELLINK) running_.erase(link->ifi_index);
        break;
      }
      case RTM_NEWADDR: {
        if (msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) break;
        const auto* addr = static_cast<const ifaddrmsg*>(NLMSG_DATA(msg));
        // Loopback and link-local addresses come and go without reaching anything.
        if (addr->ifa_scope == RT_SCOPE_UNIVERSE || addr->ifa_scope == RT_SCOPE_SITE) back = true;
        break;
      }
      case RTM_NEWROUTE: {
        if (msg->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) break;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(msg));
        // A default route: destination prefix length 0, unicast, in the main table.
        if (route->rtm_dst_len == 0 && route->rtm_type == RTN_UNICAST && route_table(route, msg->nlmsg_len) == RT_TABLE_MAIN)
          back = true;
        break;
      }
      default: break;
    }
  }
  return back;
}

}  // namespace nv::platform::linux_impl
