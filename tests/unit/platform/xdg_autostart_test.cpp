/*
 * Runs the XDG launch-at-login component against temporary config folders chosen through HOME and
 * XDG_CONFIG_HOME. It checks that enable writes a desktop entry, is_enabled reads it back, and
 * disable removes it. Each component is made after ScopedEnv is set, so it sees the temporary
 * folders.
 */
#include <gtest/gtest.h>

#include "platform/user_folders.h"
#include "unit/fakes/scoped_env.h"
#include "unit/fakes/temp_dir.h"
#include "platform/linux/native.h"

namespace nv {
namespace {

using testing::read_file;
using testing::write_file;

TEST(XdgAutostart, RoundTripInATemporaryHome) {
  testing::TempDir home;
  testing::ScopedEnv env{{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", std::nullopt}};
  auto component = platform::linux_impl::make_launch_at_login();
  const auto entry = home / ".config/autostart/com.norvane.client.desktop";

  ASSERT_TRUE(component->is_enabled().ok());
  EXPECT_FALSE(*component->is_enabled());
  // Disabling before any entry exists must still succeed.
  EXPECT_TRUE(component->disable().ok());  // nothing to remove is fine

  ASSERT_TRUE(component->enable().ok());
  EXPECT_TRUE(*component->is_enabled());
  const std::string text = read_file(entry);
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
  // The Exec path is quoted, so an executable path containing spaces stays a single word.
  EXPECT_NE(text.find("\nExec=\"" + platform::executable_path()->string() + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;

  // A session skips entries marked hidden; so do we.
  write_file(entry, text + "Hidden = true\n");
  EXPECT_FALSE(*component->is_enabled());
  ASSERT_TRUE(component->enable().ok());
  EXPECT_TRUE(*component->is_enabled());

  ASSERT_TRUE(component->disable().ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(*component->is_enabled());
}

TEST(XdgAutostart, FollowsXdgConfigHomeAndFailsWithoutAnyHome) {
  testing::TempDir config;
  {
    testing::ScopedEnv env{{"XDG_CONFIG_HOME", config.path().string()}, {"HOME", std::nullopt}};
    auto component = platform::linux_impl::make_launch_at_login();
    ASSERT_TRUE(component->enable().ok());
    EXPECT_TRUE(std::filesystem::exists(config / "autostart/com.norvane.client.desktop"));
  }
  // With neither variable set there is no folder to use, so is_enabled and enable both fail.
  testing::ScopedEnv none{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
  auto component = platform::linux_impl::make_launch_at_login();
  EXPECT_FALSE(component->is_enabled().ok());
  auto enabled = component->enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.error(), "无法定位开机自启目录");
}

TEST(XdgAutostart, AWriteFailureNamesTheReason) {
  testing::TempDir config;
  testing::ScopedEnv env{{"XDG_CONFIG_HOME", config.path().string()}};
  // A plain file sitting where the autostart folder belongs makes creating the folder fail, which
  // gives the prefixed error.
  write_file(config / "autostart", "a file where the folder belongs");
  auto enabled = platform::linux_impl::make_launch_at_login()->enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.error().rfind("设置开机自启失败：", 0), 0u) << enabled.error();
}

}  // namespace
}  // namespace nv
