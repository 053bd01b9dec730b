/*
 * Tests startup window selection, the later sweep that suspends hidden webviews, and the
 * BackgroundThreads helper that runs the sweep. open_first_window picks login or console from the
 * restored session and queues one UI task to show it. That task starts a background sweep, which
 * after hidden_sweep_delay queues another UI task to hide the webviews of windows that are not
 * visible. With run_immediately off, nothing runs until the test calls drain.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/core.h"
#include "app/startup.h"
#include "app/window_rules.h"
#include "unit/fakes/fake_window_host.h"

namespace nv {
namespace {

using Calls = std::vector<std::string>;

TEST(FirstWindow, ChoosesAndShowsTheWindowFromTheRestoredSession) {
  struct Row {
    const char* name;
    bool restored;
    bool hide_on_start;
    std::string label;
    Calls calls;  // the UI-thread work before the sweep
    bool no_tray = false;
  };
  // hide_on_start is honoured only while a tray exists. Without a tray the first window is shown
  // anyway.
  const Row rows[] = {
      {"signed in", true, false, "console", {"webview:console:shown", "show:console", "focus:console"}},
      {"signed out", false, false, "login", {"webview:login:shown", "show:login", "focus:login"}},
      {"signed in, tray only", true, true, "console", {}},
      {"signed out, tray only", false, true, "login", {}},
      // Started invisible without a tray, nothing could bring the program back.
      {"tray only without a tray", false, true, "login", {"webview:login:shown", "show:login", "focus:login"}, true},
      {"no tray, shown anyway", true, false, "console", {"webview:console:shown", "show:console", "focus:console"}, true},
  };
  for (const auto& row : rows) {
    testing::FakeWindowHost host;
    host.set_run_immediately(false);
    host.set_tray_available(!row.no_tray);
    Core core{host, platform::Platform{}, AppConfig{}, Folders{}};
    // The sweep is delayed by an hour, so only the first-window task is drained here.
    core.hidden_sweep_delay = std::chrono::hours(1);  // the sweep is not this test's subject

    open_first_window(core, row.restored, row.hide_on_start);
    EXPECT_EQ(core.last_active.get(), row.label) << row.name;
    EXPECT_TRUE(host.calls().empty()) << row.name << ": window work belongs on the UI thread";
    EXPECT_EQ(host.drain(), 1) << row.name;

    EXPECT_EQ(host.calls(), row.calls) << row.name;
    auto restored_events = host.emitted("session-restored");
    // Only a restored session broadcasts session-restored, with no window label and a null
    // payload.
    ASSERT_EQ(restored_events.size(), row.restored ? 1u : 0u) << row.name;
    if (row.restored) {
      EXPECT_EQ(restored_events[0].label, std::nullopt) << row.name;
      EXPECT_TRUE(restored_events[0].payload.is_null()) << row.name;
    }
    // Stopping wakes the sweep from its sleep before it queues anything, so the next drain finds
    // no task.
    core.background.stop_and_join();  // a long sleep ends at once when stopped
    EXPECT_EQ(host.drain(), 0) << row.name;
  }
}

TEST(FirstWindow, SweepSuspendsEveryWindowThatIsNotVisible) {
  // The visibility query for "gone" fails, and the sweep then treats that window as not visible.
  testing::FakeWindowHost host({"login", "console", "gone"});
  host.set_run_immediately(false);
  Core core{host, platform::Platform{}, AppConfig{}, Folders{}};
  core.hidden_sweep_delay = std::chrono::milliseconds(0);
  host.edit("gone", [](auto& w) { w.visible_query_fails = true; });

  open_first_window(core, /*restored=*/true, /*hide_on_start=*/false);
  // The first drain shows console and starts the sweep. join_all waits for the sweep to queue its
  // single task, which the second drain runs.
  host.drain();  // shows console, starts the sweep thread
  core.background.join_all();
  host.clear_calls();
  EXPECT_EQ(host.drain(), 1);

  EXPECT_EQ(host.calls(), (Calls{"webview:login:hidden", "webview:gone:hidden"}));
  EXPECT_TRUE(host.window("console").visible);
  EXPECT_TRUE(host.window("console").webview_visible);
}

TEST(FirstWindow, HiddenStartSuspendsBothAndTheTrayBringsBackTheFirstWindow) {
  // UI tasks run at once here, so the sweep hides the webviews during join_all.
  testing::FakeWindowHost host;  // UI tasks run at once, from the sweep thread too
  Core core{host, platform::Platform{}, AppConfig{}, Folders{}};
  core.hidden_sweep_delay = std::chrono::milliseconds(0);

  open_first_window(core, /*restored=*/false, /*hide_on_start=*/true);
  core.background.join_all();
  EXPECT_FALSE(host.window("login").webview_visible);
  EXPECT_FALSE(host.window("console").webview_visible);
  EXPECT_FALSE(host.window("login").visible);

  host.clear_calls();
  // The tray brings back login, the window the hidden start chose, and focuses its webview as
  // well.
  show_main_window(core);
  EXPECT_EQ(host.calls(), (Calls{"webview:login:shown", "unminimize:login", "show:login", "focus:login",
                                 "focus_webview:login"}));
}

TEST(Background, StopWakesSleepersAndRefusesNewThreads) {
  BackgroundThreads threads;
  std::atomic<bool> woke_early{false};
  // sleep_for returns false when stopped early, so woke_early records that the hour-long sleep was
  // cut short.
  threads.start([&](std::stop_token stop) { woke_early = !threads.sleep_for(stop, std::chrono::hours(1)); });
  threads.stop_and_join();
  EXPECT_TRUE(woke_early);

  std::atomic<bool> ran{false};
  // After stop_and_join, start does not run new work, so ran stays false.
  threads.start([&](std::stop_token) { ran = true; });
  threads.join_all();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace nv
