#include <gtest/gtest.h>

#include <map>

#include "app/folders.h"

namespace nv {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Folders, ResolvedFromXdgVariablesOrHome) {
  using P = std::optional<std::filesystem::path>;
  struct Row {
    const char* name;
    std::map<std::string, std::string> env;
    P config;
    P app_logs;
  };
  const Row rows[] = {
      {"home only", {{"HOME", "/home/u"}}, "/home/u/.config/com.norvane.client",
       "/home/u/.local/share/com.norvane.client/logs"},
      {"xdg set", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}},
       "/c/com.norvane.client", "/d/com.norvane.client/logs"},
      {"empty and relative xdg ignored", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "rel"}},
       "/home/u/.config/com.norvane.client", "/home/u/.local/share/com.norvane.client/logs"},
      {"xdg without home", {{"XDG_DATA_HOME", "/d"}}, std::nullopt, "/d/com.norvane.client/logs"},
      {"nothing", {}, std::nullopt, std::nullopt},
      {"relative home", {{"HOME", "u"}}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    const Folders folders = resolve_folders("com.norvane.client", env_of(row.env));
    EXPECT_EQ(folders.config, row.config) << row.name;
    EXPECT_EQ(folders.app_logs, row.app_logs) << row.name;
    EXPECT_EQ(folders.tunnel_logs(), row.app_logs ? P(*row.app_logs / "tunnels") : P()) << row.name;
    EXPECT_EQ(folders.data, row.app_logs ? P(row.app_logs->parent_path()) : P()) << row.name;
  }
}

TEST(Folders, ConfigPutsTheAgentBesideTheExecutable) {
  const AppConfig config = make_app_config(env_of({{"HOME", "/home/u"}}));
  ASSERT_TRUE(executable_path());
  EXPECT_EQ(config.agent_path, executable_path()->parent_path() / "frpc");
  EXPECT_EQ(config.version, "2.0.5");
#ifdef NV_PROFILE_DEV
  EXPECT_EQ(config.dev_ca_file, std::filesystem::path("/home/u/.cache/norvane-devservice/certs/ca.pem"));
  EXPECT_EQ(make_app_config(env_of({{"NV_DEV_CA", "/x/ca.pem"}, {"HOME", "/h"}})).dev_ca_file,
            std::filesystem::path("/x/ca.pem"));
  EXPECT_EQ(make_app_config(env_of({{"XDG_CACHE_HOME", "/cache"}})).dev_ca_file,
            std::filesystem::path("/cache/norvane-devservice/certs/ca.pem"));
#else
  EXPECT_EQ(config.dev_ca_file, std::nullopt);
#endif
}

}  // namespace
}  // namespace nv
