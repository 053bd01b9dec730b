/*
 * Exercises two parts of the network watcher. ChangeCoalescer limits how often change notices are
 * reported within a window. linux_impl::RouteNews decides from raw rtnetlink datagrams whether
 * connectivity may have returned. Datagram builds those datagrams in memory with the kernel's
 * netlink macros, so the parser sees the same layout it would read from a socket. RouteNews keeps
 * state between calls, so its rows run in order against one instance.
 */
#include <gtest/gtest.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <vector>

#include "platform/linux/rtnetlink.h"
#include "platform/network_watch.h"

namespace nv::platform {
namespace {

using namespace std::chrono_literals;

TEST(ChangeCoalescer, ReportsTheFirstOfABurstAndOnceMoreAfterTheWindow) {
  ChangeCoalescer coalescer(2s);
  // The base time is one hour past the clock's zero point, so no test time falls on the epoch
  // itself.
  const auto t0 = ChangeCoalescer::Clock::time_point{} + 1h;
  struct Row {
    std::chrono::milliseconds at;
    bool reported;
  };
  // Ten changes in a second, then the window measured from the last report, not the last change.
  const Row rows[] = {{0ms, true},     {100ms, false},  {200ms, false},  {300ms, false},  {400ms, false},
                      {500ms, false},  {600ms, false},  {700ms, false},  {800ms, false},  {1999ms, false},
                      {2000ms, true},  {3500ms, false}, {4100ms, true}};
  // With a 2 s window, 0 ms reports and 100 to 1999 ms are held. 2000 ms reports because 2 s have
  // passed since the report at 0. 3500 ms is only 1.5 s after that report, and 4100 ms is 2.1 s
  // after it, so it reports.
  for (const auto& row : rows) EXPECT_EQ(coalescer.admit(t0 + row.at), row.reported) << row.at.count() << " ms";
}

// One rtnetlink datagram built from messages.
class Datagram {
 public:
  Datagram& link(int index, unsigned flags, int type = RTM_NEWLINK) {
    ifinfomsg body{};
    body.ifi_index = index;
    body.ifi_flags = flags;
    return add(type, &body, sizeof(body));
  }
  Datagram& address(unsigned char scope) {
    ifaddrmsg body{};
    body.ifa_family = AF_INET;
    body.ifa_scope = scope;
    return add(RTM_NEWADDR, &body, sizeof(body));
  }
  Datagram& route(unsigned char dst_len, unsigned char table, int type = RTM_NEWROUTE) {
    rtmsg body{};
    body.rtm_family = AF_INET;
    body.rtm_dst_len = dst_len;
    body.rtm_table = table;
    body.rtm_type = RTN_UNICAST;
    return add(type, &body, sizeof(body));
  }
  const void* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  Datagram& add(int type, const void* body, std::size_t length) {
    const std::size_t at = bytes_.size();
    // NLMSG_SPACE pads each message to netlink alignment so that the next header starts aligned,
    // while nlmsg_len records the unpadded NLMSG_LENGTH.
    bytes_.resize(at + NLMSG_SPACE(length));
    auto* header = reinterpret_cast<nlmsghdr*>(bytes_.data() + at);
    header->nlmsg_len = NLMSG_LENGTH(length);
    header->nlmsg_type = static_cast<unsigned short>(type);
    std::memcpy(NLMSG_DATA(header), body, length);
    return *this;
  }
  std::vector<char> bytes_;
};

TEST(RouteNews, TellsWhenTheNetworkMayBeBack) {
  constexpr unsigned kUp = IFF_UP, kRunning = IFF_UP | IFF_RUNNING;
  linux_impl::RouteNews news;
  struct Row {
    const char* name;
    Datagram datagram;
    bool back;
  };
  // Order matters. "then its carrier" reports only because the row before saw link 2 up without
  // IFF_RUNNING. The repeat after it reports nothing because link 2 is already known to be
  // running. Loopback, deletions, non-universe scopes, non-default routes and other tables never
  // count.
  const Row rows[] = {
      {"a link set up, no carrier yet", Datagram().link(2, kUp), false},
      {"then its carrier", Datagram().link(2, kRunning), true},
      {"the same link changing while it runs", Datagram().link(2, kRunning), false},
      {"loopback coming up", Datagram().link(1, kRunning | IFF_LOOPBACK), false},
      {"the link going down", Datagram().link(2, 0), false},
      {"and up again, among other news", Datagram().link(3, 0).link(2, kRunning), true},
      {"a link removed", Datagram().link(2, kRunning, RTM_DELLINK), false},
      {"a routable address", Datagram().address(RT_SCOPE_UNIVERSE), true},
      {"a link-local address", Datagram().address(RT_SCOPE_LINK), false},
      {"a host address", Datagram().address(RT_SCOPE_HOST), false},
      {"a default route", Datagram().route(0, RT_TABLE_MAIN), true},
      {"a default route removed", Datagram().route(0, RT_TABLE_MAIN, RTM_DELROUTE), false},
      {"a route to a subnet", Datagram().route(24, RT_TABLE_MAIN), false},
      {"a default route of another table", Datagram().route(0, RT_TABLE_LOCAL), false},
  };
  for (const auto& row : rows) EXPECT_EQ(news.network_back(row.datagram.data(), row.datagram.size()), row.back) << row.name;

  const Datagram whole = Datagram().link(7, kRunning);
  // A fresh instance has no earlier state for link 7. Cutting 4 bytes leaves nlmsg_len claiming
  // more than the buffer holds, and that must give false.
  EXPECT_FALSE(linux_impl::RouteNews().network_back(whole.data(), whole.size() - 4)) << "a message cut short";
}

}  // namespace
}  // namespace nv::platform
