/*
 * Tests session storage and the session commands. restore_session, save_secret_key and
 * clear_session move the secret key between the Session's in-memory key and a CredentialStore
 * item, changing the store before memory. CommandHarness builds a Core with a fake store and
 * temporary config and log folders, then runs commands through dispatch_command. That way
 * has_session and logout are checked end to end, including the tunnel files logout deletes.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <sstream>

#include "app/core.h"
#include "app/dispatcher.h"
#include "base/log.h"
#include "auth/logout.h"
#include "auth/session_store.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/temp_dir.h"
#include "unit/fakes/undeletable.h"
#include "unit/auth/fake_credential_store.h"

namespace nv {
namespace {

using testing::FakeCredentialStore;
// The service and account pair that holds the secret key.
const std::pair<std::string, std::string> kItem{"com.norvane.client", "secret_key"};

// A null store also gives false.
TEST(SessionStore, RestoreDecidesSignedInOnlyForANonEmptyStoredKey) {
  struct Row {
    const char* name;
    std::optional<std::string> stored;
    std::optional<std::string> open_error, read_error;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"stored key", "sk-123", {}, {}, "sk-123"},
      {"no item", std::nullopt, {}, {}, std::nullopt},
      {"empty password", "", {}, {}, std::nullopt},
      {"read error", "sk-123", {}, "locked", std::nullopt},
      {"store cannot be opened", "sk-123", "no bus", {}, std::nullopt},
  };
  for (const auto& row : rows) {
    FakeCredentialStore store;
    if (row.stored) store.items[kItem] = *row.stored;
    store.open_error = row.open_error;
    store.read_error = row.read_error;
    auth::Session session;
    EXPECT_EQ(auth::restore_session(session, &store), row.expected.has_value()) << row.name;
    EXPECT_EQ(session.key.get(), row.expected) << row.name;
  }
  auth::Session session;
  EXPECT_FALSE(auth::restore_session(session, nullptr)) << "no store at all";
}

TEST(SessionStore, SaveWritesTheStoreBeforeMemory) {
  FakeCredentialStore store;
  auth::Session session;
  ASSERT_TRUE(auth::save_secret_key(session, &store, "sk-new"));
  EXPECT_EQ(store.items.at(kItem), "sk-new");
  EXPECT_EQ(session.key.get(), "sk-new");
}

// The failing write leaves debris in the fake, yet both the stored item and the in-memory key end
// up gone, so no older or partial key survives.
TEST(SessionStore, FailedSaveAfterAnEarlierSignInLeavesNoStaleKeyAnywhere) {
  FakeCredentialStore store;
  auth::Session session;
  ASSERT_TRUE(auth::save_secret_key(session, &store, "sk-old"));

  store.write_error = "disk full";
  auto saved = auth::save_secret_key(session, &store, "sk-new");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "保存凭证失败：disk full");
  EXPECT_EQ(session.key.get(), std::nullopt);
  EXPECT_EQ(store.items.count(kItem), 0u);
}

// When the store cannot be opened, save and clear both return the init error and change neither
// memory nor the stored item; a null store gets the same error prefix.
TEST(SessionStore, OperationsOnAStoreThatCannotBeOpenedChangeNothing) {
  FakeCredentialStore store;
  store.items[kItem] = "sk-old";
  auth::Session session;
  session.key.set("sk-old");
  store.open_error = "Cannot autolaunch D-Bus without X11 $DISPLAY";

  auto saved = auth::save_secret_key(session, &store, "sk-new");
  EXPECT_EQ(saved.error(), "钥匙串初始化失败：Cannot autolaunch D-Bus without X11 $DISPLAY");
  auto cleared = auth::clear_session(session, &store);
  EXPECT_EQ(cleared.error(), "钥匙串初始化失败：Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_EQ(session.key.get(), "sk-old");
  EXPECT_EQ(store.items.at(kItem), "sk-old");

  auto no_store = auth::save_secret_key(session, nullptr, "sk-new");
  ASSERT_FALSE(no_store);
  EXPECT_TRUE(no_store.error().starts_with("钥匙串初始化失败：")) << no_store.error();
}

// A failed remove keeps the key, while a missing item counts as deleted, so a repeated clear still
// succeeds.
TEST(SessionStore, ClearDeletesFirstAndCountsAMissingItemAsDeleted) {
  FakeCredentialStore store;
  auth::Session session;
  session.key.set("sk");
  store.remove_error = "permission denied";
  auto refused = auth::clear_session(session, &store);
  EXPECT_EQ(refused.error(), "退出登录失败：permission denied");
  EXPECT_EQ(session.key.get(), "sk") << "the user stays signed in";

  store.remove_error.reset();
  EXPECT_TRUE(auth::clear_session(session, &store));
  EXPECT_TRUE(auth::clear_session(session, &store)) << "twice: nothing left to delete";
  EXPECT_EQ(session.key.get(), std::nullopt);
}

struct CommandHarness {
  testing::TempDir dir;
  testing::FakeWindowHost host;
  // Non-owning; it points at the fake that platform.credentials owns once Core takes the platform,
  // so it stays valid while core lives.
  FakeCredentialStore* store = nullptr;
  std::unique_ptr<Core> core;

  CommandHarness() {
    platform::Platform platform;
    auto fake = std::make_unique<FakeCredentialStore>();
    store = fake.get();
    platform.credentials = std::move(fake);
    Folders folders;
    folders.config = dir / "config";
    folders.app_logs = dir / "logs";
    core = std::make_unique<Core>(host, std::move(platform), AppConfig{}, folders);
  }
  CommandResult call(std::string_view name) {
    // Starts as a failure, so a command that never replies shows as "no reply"; the result is read
    // right after dispatch, so this relies on the reply arriving synchronously.
    CommandResult result = fail("no reply");
    dispatch_command(*core, name, Json::object(), "console", [&](CommandResult r) { result = std::move(r); });
    return result;
  }
};

TEST(SessionCommands, HasSessionReadsMemoryOnly) {
  CommandHarness h;
  h.store->items[kItem] = "sk-on-disk";
  // has_session never opens the store, so the key on disk is ignored and opens stays 0.
  EXPECT_EQ(*h.call("has_session"), Json(false)) << "only restore_session reads the store";
  h.core->session.key.set("sk");
  EXPECT_EQ(*h.call("has_session"), Json(true));
  EXPECT_EQ(h.store->opens, 0);
}

// Logout clears the key, then deletes the frpc config folder and the tunnel log folder but keeps
// autostart.json; a second logout still succeeds with a null result.
TEST(SessionCommands, LogoutClearsTheKeyThenTheTunnelFiles) {
  CommandHarness h;
  h.core->session.key.set("sk");
  testing::write_file(h.dir / "config" / "frpc" / "0123456789abcdef.toml", "x");
  testing::write_file(h.dir / "logs" / "tunnels" / "0123456789abcdef.log", "x");
  testing::write_file(h.dir / "config" / "autostart.json", "[\"t1\"]");

  ASSERT_TRUE(h.call("logout")) << "no stored item is not an error";
  EXPECT_EQ(*h.call("has_session"), Json(false));
  EXPECT_FALSE(std::filesystem::exists(h.dir / "config" / "frpc"));
  EXPECT_FALSE(std::filesystem::exists(h.dir / "logs" / "tunnels"));
  EXPECT_TRUE(std::filesystem::exists(h.dir / "config" / "autostart.json")) << "the autostart list stays";
  auto again = h.call("logout");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, Json(nullptr));
}

// One file is made undeletable; everything else is removed, and only that file is logged, once, as
// a warning.
TEST(SessionCommands, LogoutDeletesEverythingDeletableAndLogsWhatStays) {
  CommandHarness h;
  h.core->session.key.set("sk");
  const auto configs = h.dir / "config" / "frpc";
  for (const char* name : {"a.toml", "b.toml", "c.toml", "d.toml", "e.toml", "f.toml", "g.toml", "h.toml"})
    testing::write_file(configs / name, "token = \"secret\"");
  testing::write_file(configs / "held" / "x.toml", "token = \"secret\"");
  testing::write_file(configs / "later" / "y.toml", "token = \"secret\"");
  testing::write_file(h.dir / "logs" / "tunnels" / "a.log", "x");
  testing::Undeletable held(configs / "held" / "x.toml");

  auto out = std::make_shared<std::ostringstream>();
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*out);
  sink->set_pattern("%l|%v");
  // The sink is attached to the frpc logger only around logout.
  log::frpc()->sinks().push_back(sink);
  ASSERT_TRUE(h.call("logout"));
  log::frpc()->sinks().pop_back();

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(configs))
    left.push_back(std::filesystem::relative(entry.path(), configs).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"held", "held/x.toml"}));
  EXPECT_FALSE(std::filesystem::exists(h.dir / "logs" / "tunnels"));
  EXPECT_EQ(*h.call("has_session"), Json(false));
  const std::string logged = out->str();
  EXPECT_NE(logged.find("warning|[frpc] 登出清理：无法删除 " + (configs / "held" / "x.toml").string() + "："),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("无法删除 " + (configs / "held").string() + "："), std::string::npos)
      << "a folder kept by its content is not reported again";
}

// When clearing the key fails, logout stops before touching any file and the session stays signed
// in.
TEST(SessionCommands, FailedLogoutTouchesNoTunnel) {
  CommandHarness h;
  h.core->session.key.set("sk");
  h.store->remove_error = "access denied";
  testing::write_file(h.dir / "config" / "frpc" / "a.toml", "x");

  auto result = h.call("logout");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "退出登录失败：access denied");
  EXPECT_EQ(*h.call("has_session"), Json(true));
  EXPECT_TRUE(std::filesystem::exists(h.dir / "config" / "frpc" / "a.toml"));
}

}  // namespace
}  // namespace nv
