/*
 * Tests the command dispatcher's replies for the simple app commands, window switching and
 * launch-at-login. A fake launch-at-login backend is planted in the platform given to Core, so the
 * test can steer its state and errors. Each command goes through dispatch_command, and the reply
 * is read from the callback.
 */
#include <gtest/gtest.h>

#include "app/core.h"
#include "app/dispatcher.h"
#include "unit/fakes/fake_window_host.h"

namespace nv {
namespace {

// Launch-at-login backend kept in memory. A set change_error makes both enable and disable fail
// with that text and leave state alone. state can also hold a failure, which is_enabled then
// returns.
struct FakeLaunchAtLogin : platform::LaunchAtLogin {
  Result<bool> state = false;
  std::optional<std::string> change_error;
  Result<bool> is_enabled() override { return state; }
  Status enable() override { return change(true); }
  Status disable() override { return change(false); }
  Status change(bool on) {
    if (change_error) return fail(*change_error);
    state = on;
    return ok_status();
  }
};

// autostart is declared before core, so its nullptr initializer runs first and make_platform,
// called while core is being built, then sets it. With the members the other way round, the
// pointer would be reset to nullptr after core was built.
struct AppCommands : ::testing::Test {
  testing::FakeWindowHost host;
  FakeLaunchAtLogin* autostart = nullptr;
  Core core{host, make_platform(), AppConfig{}, Folders{}};

  platform::Platform make_platform() {
    platform::Platform p;
    auto fake = std::make_unique<FakeLaunchAtLogin>();
    autostart = fake.get();
    p.launch_at_login = std::move(fake);
    return p;
  }
  // Reads the reply right after dispatch_command returns, so it expects this core to call the
  // callback before returning.
  CommandResult call(const char* name, const Json& args = Json::object()) {
    std::optional<CommandResult> reply;
    dispatch_command(core, name, args, "login", [&](CommandResult r) { reply = std::move(r); });
    return *reply;
  }
};

TEST_F(AppCommands, TrivialCommands) {
  EXPECT_EQ(*call("app_version"), "2.0.5");
  EXPECT_EQ(*call("app_platform"), "linux");
  EXPECT_TRUE(call("set_window_theme", {{"mode", ""}})->is_null());
  EXPECT_TRUE(call("set_window_theme", {{"mode", "dark"}})->is_null());
  auto greeting = call("greet", {{"name", "小明"}});
  ASSERT_TRUE(greeting.ok());
  EXPECT_NE(greeting->get<std::string>().find("小明"), std::string::npos);
}

// A label with no window still answers null, and it is still recorded as the last active window.
TEST_F(AppCommands, SwitchWindowRepliesNullEvenForUnknownLabels) {
  EXPECT_TRUE(call("switch_window", {{"target", "console"}})->is_null());
  EXPECT_TRUE(host.window("console").visible);
  EXPECT_TRUE(call("switch_window", {{"target", "nowhere"}})->is_null());
  EXPECT_EQ(core.last_active.get(), "nowhere");
}

TEST_F(AppCommands, LaunchAtLogin) {
  EXPECT_EQ(*call("app_autostart_get"), false);
  EXPECT_TRUE(call("app_autostart_set", {{"on", true}})->is_null());
  EXPECT_EQ(*call("app_autostart_get"), true);

  autostart->change_error = "设置开机自启失败：No space left on device";
  EXPECT_EQ(call("app_autostart_set", {{"on", false}}).error(), "设置开机自启失败：No space left on device");

  // When the backend cannot tell its state, app_autostart_get reports false instead of an error.
  autostart->state = fail("无法定位开机自启目录");
  EXPECT_EQ(*call("app_autostart_get"), false);

  // With no backend at all, reading reports false, but setting fails.
  core.platform.launch_at_login.reset();
  EXPECT_EQ(*call("app_autostart_get"), false);
  EXPECT_FALSE(call("app_autostart_set", {{"on", true}}).ok());
}

}  // namespace
}  // namespace nv
