/*
 * Tests that start_network_watch wires the platform's network watcher to the frpc supervisor
 * unless NV_NETWORK_MEND=0 turns it off. The fake watcher exposes the report callback, so the test
 * can send a resume and wait for the reconnect event. It also counts stops: one from on_final_exit
 * and a second when Core is destroyed.
 */
#include <gtest/gtest.h>

#include "app/core.h"
#include "app/startup.h"
#include "frpc/reconnect.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/scoped_env.h"
#include "unit/frpc/supervisor_fixture.h"

namespace nv {
namespace {

// Hands the report function to the test and counts stops.
class FakeNetworkWatcher final : public platform::NetworkWatcher {
 public:
  platform::NetworkChangeFn report;
  int* stops;
  // The counter lives on the test's stack, so it outlives the watcher, which Core destroys at the
  // end of the inner scope.
  explicit FakeNetworkWatcher(int* stops) : stops(stops) {}
  void start(platform::NetworkChangeFn fn) override { report = std::move(fn); }
  void stop() override { ++*stops; }
};

TEST(NetworkWatchWiring, ReportsReachTheSupervisorOnTheRuntimeUnlessTurnedOff) {
  struct Row {
    const char* name;
    std::optional<std::string> mend;
    bool wired;
  };
  const Row rows[] = {{"by default", std::nullopt, true}, {"NV_NETWORK_MEND=1", "1", true}, {"NV_NETWORK_MEND=0", "0", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ScopedEnv env{{"NV_NETWORK_MEND", row.mend}};
    testing::FakeWindowHost host;
    int stops = 0;
    FakeNetworkWatcher* watcher = nullptr;
    {
      platform::Platform platform;
      auto owned = std::make_unique<FakeNetworkWatcher>(&stops);
      watcher = owned.get();
      platform.network = std::move(owned);
      Core core{host, std::move(platform), AppConfig{}, Folders{}};
      core.runtime.start();

      start_network_watch(core);
      // The callback is handed over only when the watch is on.
      ASSERT_EQ(static_cast<bool>(watcher->report), row.wired);
      if (row.wired) {
        watcher->report(platform::NetworkChange::Resumed);
        EXPECT_TRUE(frpc::testing::wait_until([&] { return !host.emitted(frpc::kReconnectEvent).empty(); }));
        // No tunnels exist, so the resume reconnect names an empty list.
        EXPECT_EQ(host.emitted(frpc::kReconnectEvent).at(0).payload, Json::parse(R"({"reason":"resume","tunnelIds":[]})"));
      }
      on_final_exit(core);
      EXPECT_EQ(stops, 1);
    }
    // The core stops it again on its way out, before its runtime goes.
    EXPECT_EQ(stops, 2);
  }
}

}  // namespace
}  // namespace nv
