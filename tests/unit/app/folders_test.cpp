/*
 * Tests how per-user roots, application folders and the app configuration come from an injected
 * environment lookup, so no real variables are read. user_roots picks the XDG variables or falls
 * back to HOME. resolve_folders adds the application id under those roots. make_app_config derives
 * the agent path, the dev CA file and the node session timeout.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/folders.h"
#include "platform/user_folders.h"

namespace nv {
namespace {

using P = std::optional<std::filesystem::path>;

// The lambda captures the map by move, so the lookup stays valid after the caller's map is gone.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The platform's per-user roots: the XDG base folders here.
TEST(UserRoots, FromXdgVariablesOrHome) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> env;
    P settings, data, cache, runtime;
  };
  // Only absolute values count. Empty or relative XDG values fall back to HOME, and a relative
  // HOME yields nothing. runtime comes only from XDG_RUNTIME_DIR and never falls back to HOME.
  const Row rows[] = {
      {"home only", {{"HOME", "/home/u"}}, "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
      {"xdg set",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "/c", "/d", "/k", "/run/user/1000"},
      {"empty and relative xdg ignored", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "rel"}},
       "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
      {"xdg without home", {{"XDG_DATA_HOME", "/d"}}, std::nullopt, "/d", std::nullopt},
      {"nothing", {}, std::nullopt, std::nullopt, std::nullopt},
      {"relative home", {{"HOME", "u"}}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    const auto roots = platform::user_roots(env_of(row.env));
    EXPECT_EQ(roots.settings, row.settings) << row.name;
    EXPECT_EQ(roots.data, row.data) << row.name;
    EXPECT_EQ(roots.cache, row.cache) << row.name;
    EXPECT_EQ(roots.runtime, row.runtime) << row.name;
  }
  EXPECT_EQ(platform::platform_name(), "linux");
}

TEST(Folders, TheApplicationsFoldersGoUnderThePlatformRoots) {
  // The id is appended to each root. app_logs is data/logs, and tunnel_logs is app_logs/tunnels.
  const Folders all = resolve_folders("com.norvane.client", env_of({{"HOME", "/home/u"}}));
  EXPECT_EQ(all.config, P("/home/u/.config/com.norvane.client"));
  EXPECT_EQ(all.data, P("/home/u/.local/share/com.norvane.client"));
  EXPECT_EQ(all.app_logs, P("/home/u/.local/share/com.norvane.client/logs"));
  EXPECT_EQ(all.tunnel_logs(), P("/home/u/.local/share/com.norvane.client/logs/tunnels"));
  EXPECT_EQ(all.cache, P("/home/u/.cache/com.norvane.client"));

  // Without HOME only the data root exists, so only the folders under it are set.
  const Folders some = resolve_folders("com.norvane.client", env_of({{"XDG_DATA_HOME", "/d"}}));
  EXPECT_EQ(some.config, std::nullopt);
  EXPECT_EQ(some.cache, std::nullopt);
  EXPECT_EQ(some.app_logs, P("/d/com.norvane.client/logs"));
}

TEST(Folders, ConfigPutsTheAgentBesideTheExecutable) {
  const AppConfig config = make_app_config(env_of({{"HOME", "/home/u"}}));
  ASSERT_TRUE(platform::executable_path());
  EXPECT_EQ(config.agent_path, platform::executable_path()->parent_path() / "frpc");
  EXPECT_EQ(config.version, "2.0.5");
#ifdef NV_PROFILE_DEV
  // In the dev profile the CA file sits under the cache root. NV_DEV_CA overrides it, and
  // XDG_CACHE_HOME alone is enough to place it.
  EXPECT_EQ(config.dev_ca_file, std::filesystem::path("/home/u/.cache/norvane-devservice/certs/ca.pem"));
  EXPECT_EQ(make_app_config(env_of({{"NV_DEV_CA", "/x/ca.pem"}, {"HOME", "/h"}})).dev_ca_file,
            std::filesystem::path("/x/ca.pem"));
  EXPECT_EQ(make_app_config(env_of({{"XDG_CACHE_HOME", "/cache"}})).dev_ca_file,
            std::filesystem::path("/cache/norvane-devservice/certs/ca.pem"));
#else
  EXPECT_EQ(config.dev_ca_file, std::nullopt);
#endif
}

// A test's node drops sessions within seconds; the program must wait exactly as long.
TEST(Folders, NodeSessionTimeoutFromTheEnvironmentOrFrpsDefault) {
  // Only plain digits from 1 to 86400 are taken. Zero, a sign, a suffix, a leading space, the
  // empty string, 86401 and an overflowing number all fall back to 90 seconds.
  const std::pair<const char*, long long> rows[] = {
      {"3", 3}, {"86400", 86400}, {"0", 90}, {"-5", 90}, {"3s", 90}, {" 3", 90}, {"", 90}, {"86401", 90}, {"99999999999999999999", 90},
  };
  for (const auto& [value, seconds] : rows)
    EXPECT_EQ(make_app_config(env_of({{"NV_NODE_SESSION_TIMEOUT_SECONDS", value}})).node_session_timeout.count(), seconds)
        << '"' << value << '"';
  EXPECT_EQ(make_app_config(env_of({})).node_session_timeout, std::chrono::seconds(90));
}

}  // namespace
}  // namespace nv
