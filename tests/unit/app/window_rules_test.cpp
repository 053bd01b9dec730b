/*
 * Tests the window rules in Core against a FakeWindowHost, which records each platform call as a
 * string such as "webview:login:hidden". suspend_webview keeps one suspend flag per label in
 * core.webview_suspend, and the fixture's flag helper reads it back. on_window_event turns close,
 * resize and focus events into hide, minimise, exit, suspend or resume calls. switch_window and
 * show_main_window use core.last_active to choose which window comes forward.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "app/core.h"
#include "base/log.h"
#include "app/window_rules.h"
#include "unit/fakes/fake_window_host.h"

namespace nv {
namespace {

using Calls = std::vector<std::string>;

struct WindowRules : ::testing::Test {
  testing::FakeWindowHost host;
  // Core is built on the fixture's host, so every call the rules make lands in host.calls().
  Core core{host, platform::Platform{}, AppConfig{}, Folders{}};

  // Gives the flag stored for the label, or nullopt when suspend_webview never recorded one; the
  // lookup runs inside webview_suspend.with, so the map is read through that wrapper rather than
  // directly.
  std::optional<bool> flag(const std::string& label) {
    return core.webview_suspend.with([&](auto& flags) -> std::optional<bool> {
      auto it = flags.find(label);
      if (it == flags.end()) return std::nullopt;
      return it->second;
    });
  }
  // Makes the fake window visible without recording a platform call, so the call lists checked
  // later start clean.
  void shown(const std::string& label) {
    host.edit(label, [](auto& w) { w.visible = true; });
  }
};

// A suspend is skipped when the flag already says suspended, so the second true adds no call, but
// a resume is sent every time; the result is true only when a recorded flag flips, so resuming
// from true returns true and resuming again from false returns false.
TEST_F(WindowRules, SuspendTwiceMakesOnePlatformCall) {
  EXPECT_FALSE(suspend_webview(core, "login", true));  // never seen: not a flip
  EXPECT_FALSE(suspend_webview(core, "login", true));
  EXPECT_EQ(host.calls(), Calls{"webview:login:hidden"});
  EXPECT_EQ(flag("login"), true);

  EXPECT_TRUE(suspend_webview(core, "login", false));
  EXPECT_FALSE(suspend_webview(core, "login", false));  // resuming always reaches the platform
  EXPECT_EQ(host.calls(), (Calls{"webview:login:hidden", "webview:login:shown", "webview:login:shown"}));
  EXPECT_TRUE(host.window("login").webview_visible);
}

// A missing flag counts as no change, so false comes back, yet the show call still goes out and a
// false flag is recorded.
TEST_F(WindowRules, ResumingANeverSeenLabelShowsTheViewButReportsNoChange) {
  EXPECT_FALSE(suspend_webview(core, "console", false));
  EXPECT_EQ(host.calls(), Calls{"webview:console:shown"});
  EXPECT_EQ(flag("console"), false);
}

// The fake host has no "settings" window, so neither call reaches the platform and no flag is
// stored.
TEST_F(WindowRules, UnknownLabelRecordsNothing) {
  EXPECT_FALSE(suspend_webview(core, "settings", true));
  EXPECT_FALSE(suspend_webview(core, "settings", false));
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ(flag("settings"), std::nullopt);
}

// The sink is attached to the app logger only around the two calls and popped right after; the
// pattern "%l|%n|%v" yields level, logger name and message.
TEST_F(WindowRules, PlatformFailureIsLoggedAndTheFlagStands) {
  auto out = std::make_shared<std::ostringstream>();
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*out);
  sink->set_pattern("%l|%n|%v");
  auto logger = log::app();
  logger->sinks().push_back(sink);

  // With webview_error set, every web view call fails and is logged as a warning, but the flag is
  // still updated, so the second call flips true to false and returns true.
  host.edit("login", [](auto& w) { w.webview_error = "web view gone"; });
  EXPECT_FALSE(suspend_webview(core, "login", true));
  EXPECT_TRUE(suspend_webview(core, "login", false));
  logger->sinks().pop_back();

  EXPECT_EQ(flag("login"), false);
  EXPECT_EQ(out->str(),
            "warning|norvane_client_v2_lib|suspend_webview(login, true) 失败: web view gone\n"
            "warning|norvane_client_v2_lib|suspend_webview(login, false) 失败: web view gone\n");
}

// last_active becomes "console" only when the window answers that it is visible; a hidden window
// or a failed visibility question leaves it at "login". "quit" exits with code 0 and does not
// prevent the close.
TEST_F(WindowRules, CloseRequest) {
  struct Row {
    const char* name;
    std::string close_action;
    bool visible;
    bool visible_query_fails;
    bool prevented;
    std::string last_active;
    Calls calls;
    bool no_tray = false;
  };
  const Row rows[] = {
      {"quit ends the program", "quit", true, false, false, "login", {"exit:0"}},
      {"tray hides a visible window", "tray", true, false, true, "console", {"hide:console", "webview:console:hidden"}},
      {"any other text hides too", "minimise", true, false, true, "console", {"hide:console", "webview:console:hidden"}},
      {"hidden window keeps last active", "tray", false, false, true, "login", {"hide:console", "webview:console:hidden"}},
      {"failed question skips last active", "tray", true, true, true, "login", {"hide:console", "webview:console:hidden"}},
      // Hidden without a tray it could not be brought back; the resize that follows suspends the view.
      {"no tray minimises instead", "tray", true, false, true, "console", {"minimize:console"}, true},
      {"no tray, quit still quits", "quit", true, false, false, "login", {"exit:0"}, true},
  };
  for (const auto& row : rows) {
    // A fresh host and Core for each row keep call logs, tray availability and last_active from
    // carrying over between rows.
    testing::FakeWindowHost fresh;
    fresh.set_tray_available(!row.no_tray);
    Core c{fresh, platform::Platform{}, AppConfig{}, Folders{}};
    // Only the second field, the close action, varies between rows.
    c.prefs.set(AppPrefs{false, row.close_action});
    fresh.edit("console", [&](auto& w) {
      w.visible = row.visible;
      w.visible_query_fails = row.visible_query_fails;
    });
    EXPECT_EQ(on_window_event(c, "console", WindowEvent::CloseRequested), row.prevented) << row.name;
    EXPECT_EQ(c.last_active.get(), row.last_active) << row.name;
    EXPECT_EQ(fresh.calls(), row.calls) << row.name;
  }
}

// A resize while minimised suspends the view, and the first resize after un-minimising resumes it
// and also focuses the page.
TEST_F(WindowRules, MinimiseSuspendsAndRestoreResumesWithPageFocus) {
  shown("console");
  suspend_webview(core, "console", false);
  host.clear_calls();

  host.edit("console", [](auto& w) { w.minimized = true; });
  on_window_event(core, "console", WindowEvent::Resized);
  EXPECT_EQ(host.calls(), Calls{"webview:console:hidden"});

  host.clear_calls();
  host.edit("console", [](auto& w) { w.minimized = false; });
  on_window_event(core, "console", WindowEvent::Resized);
  EXPECT_EQ(host.calls(), (Calls{"webview:console:shown", "focus_webview:console"}));

  // A plain resize of a drawing view: resumed again, but no focus grab.
  host.clear_calls();
  on_window_event(core, "console", WindowEvent::Resized);
  EXPECT_EQ(host.calls(), Calls{"webview:console:shown"});
}

// The login view starts suspended, so any resume would show up as a call.
TEST_F(WindowRules, ResizeWithFailingQuestions) {
  suspend_webview(core, "login", true);
  host.clear_calls();
  // Minimised question fails: treated as not minimised; not visible: nothing.
  host.edit("login", [](auto& w) { w.minimized_query_fails = true; });
  on_window_event(core, "login", WindowEvent::Resized);
  EXPECT_TRUE(host.calls().empty());
  // Visible question fails too: still nothing.
  host.edit("login", [](auto& w) { w.visible_query_fails = true; });
  on_window_event(core, "login", WindowEvent::Resized);
  EXPECT_TRUE(host.calls().empty());
}

// FocusLost and Other make no calls; FocusGained resumes the view and returns false, and the flag
// ends false.
TEST_F(WindowRules, FocusGainedResumesAndFocusLostDoesNothing) {
  suspend_webview(core, "login", true);
  host.clear_calls();
  on_window_event(core, "login", WindowEvent::FocusLost);
  on_window_event(core, "login", WindowEvent::Other);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_FALSE(on_window_event(core, "login", WindowEvent::FocusGained));
  EXPECT_EQ(host.calls(), Calls{"webview:login:shown"});
  EXPECT_EQ(flag("login"), false);
}

// Expected order: the target's view resumes, then it is unminimised, shown, focused and its page
// focused; every other window is then hidden with its view suspended, and the target is focused
// once more at the end. With default prefs the later close hides console, and show_main_window
// brings back last_active.
TEST_F(WindowRules, SwitchWindowLeavesOnlyTheTargetVisibleAndTrayFollows) {
  shown("login");
  suspend_webview(core, "login", false);
  suspend_webview(core, "console", true);
  host.clear_calls();

  switch_window(core, "console");
  EXPECT_EQ(core.last_active.get(), "console");
  EXPECT_EQ(host.calls(), (Calls{"webview:console:shown", "unminimize:console", "show:console", "focus:console",
                                 "focus_webview:console", "hide:login", "webview:login:hidden", "focus:console"}));
  EXPECT_TRUE(host.window("console").visible);
  EXPECT_FALSE(host.window("login").visible);
  EXPECT_TRUE(host.window("console").focused);

  // The user closes it to the tray; the tray brings back the same window.
  on_window_event(core, "console", WindowEvent::CloseRequested);
  EXPECT_FALSE(host.window("console").visible);
  host.clear_calls();
  show_main_window(core);
  EXPECT_EQ(host.calls(), (Calls{"webview:console:shown", "unminimize:console", "show:console", "focus:console",
                                 "focus_webview:console"}));
}

// An unknown label is still stored as last_active, and show_main_window then finds no window and
// makes no call.
TEST_F(WindowRules, SwitchToAnUnknownLabelStoresItAndTrayThenDoesNothing) {
  switch_window(core, "settings");
  EXPECT_EQ(core.last_active.get(), "settings");
  show_main_window(core);
  EXPECT_TRUE(host.calls().empty());

  switch_window(core, "login");
  host.edit("login", [](auto& w) { w.visible = false; });
  host.clear_calls();
  show_main_window(core);
  EXPECT_TRUE(host.window("login").visible);
}

// With no last_active set, show_main_window picks "login", unminimises it and shows it, with no
// page focus call.
TEST_F(WindowRules, ShowMainWindowBeforeTheFirstWindowShowsLogin) {
  host.edit("login", [](auto& w) { w.minimized = true; });
  show_main_window(core);
  EXPECT_EQ(host.calls(), (Calls{"webview:login:shown", "unminimize:login", "show:login", "focus:login"}));
  EXPECT_FALSE(host.window("login").minimized);
}

}  // namespace
}  // namespace nv
