#include <gtest/gtest.h>

#include "frpc/node_ping.h"
#include "platform/linux/native.h"

namespace nv::frpc {
namespace {

// The system's own ping, through the command line and the launcher the command uses.
TEST(NodePingProbe, RealPingOfLoopbackAndOfANameThatCannotResolve) {
  auto processes = platform::linux_impl::make_process_table();
  auto ms = ping_node(*processes, "127.0.0.1");
  ASSERT_TRUE(ms.has_value()) << "ping could not run, or its reply line was not read";
  EXPECT_LT(*ms, 1000u);

  // ".invalid" never resolves (RFC 2606): ping runs, prints no reply line.
  EXPECT_FALSE(ping_node(*processes, "node.invalid").has_value());
}

}  // namespace
}  // namespace nv::frpc
