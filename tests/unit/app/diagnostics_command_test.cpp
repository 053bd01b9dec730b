#include <gtest/gtest.h>

#include <future>

#include "app/core.h"
#include "app/dispatcher.h"
#include "frpc/files.h"
#include "unit/diagnostics/zip_reader.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/temp_dir.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

struct DiagnosticsExport : ::testing::Test {
  testing::TempDir dir;
  testing::FakeWindowHost host;
  std::unique_ptr<Core> core;

  void SetUp() override {
    // The four folder slots are set in order: config, logs, data, cache.
    Folders folders{dir / "config", dir / "logs", dir / "data", dir / "cache"};
    AppConfig config;
    // The agent path names a file that is never created, so the export must report the agent as
    // unavailable.
    config.agent_path = dir / "no-agent";
    config.toolkit_version = "Qt 6.4.2";
    core = std::make_unique<Core>(host, platform::Platform{}, config, folders);
    // The same secrets appear in the session, the tunnel config, the tunnel log and the app log.
    // Each copy has to be masked in the archive.
    core->session.key.set("sk-SESSION-7777");
    core->frpc.agents.with([](frpc::AgentMap& agents) {
      auto& agent = agents["42"];
      agent.status = frpc::TunnelStatus::Running;
      agent.proxies = {{"web", true}, {"ssh", false}};
    });
    ASSERT_TRUE(frpc::write_tunnel_config(core->folders, "42", "auth.token = \"tok-TUNNEL-8888\"\n").ok());
    const auto log = frpc::tunnel_log_path(core->folders, "42");
    testing::write_file(*log, "1\tI\tagent said tok-TUNNEL-8888\n");
    testing::write_file(dir / "logs" / "Norvane.log", "key sk-SESSION-7777 in the app log\n");
    // Started last, after all the state it will read is in place. TearDown stops it.
    core->runtime.start();
  }
  void TearDown() override { core->runtime.stop(); }

  CommandResult call(const std::string& path) {
    std::promise<CommandResult> reply;
    dispatch_command(*core, "diagnostics_export", {{"path", path}}, "console",
                     [&](CommandResult r) { reply.set_value(std::move(r)); });
    return reply.get_future().get();
  }
};

TEST_F(DiagnosticsExport, WritesTheRunningProgramsPartsMasked) {
  const fs::path target = dir / "out.zip";
  const CommandResult reply = call(target.string());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->at("path"), target.string());
  // The reply's bytes must match the size of the archive on disk.
  EXPECT_EQ(reply->at("bytes"), fs::file_size(target));

  const auto entries = testing::read_zip(target);
  const std::string stem = frpc::tunnel_file_stem("42");
  const Json tunnels = Json::parse(entries.at("tunnels.json"));
  EXPECT_EQ(tunnels[0]["tunnelId"], "42");
  EXPECT_EQ(tunnels[0]["status"], "running");
  // Each proxy's true or false turns into the text "running" or "not running".
  EXPECT_EQ(tunnels[0]["proxies"], (Json{{"ssh", "not running"}, {"web", "running"}}));
  EXPECT_EQ(tunnels[0]["runLog"], "tunnels/" + stem + ".log");
  EXPECT_TRUE(entries.contains("tunnels/" + stem + ".log"));
  EXPECT_TRUE(entries.contains("configs/" + stem + ".toml"));
  const Json versions = Json::parse(entries.at("versions.json"));
  EXPECT_EQ(versions["program"], core->config.version);
  EXPECT_EQ(versions["toolkit"], "Qt 6.4.2");
  EXPECT_TRUE(versions.contains("os") && versions.contains("desktop") && versions.contains("agent"));
  const Json agent = Json::parse(entries.at("agent.json"));
  EXPECT_EQ(agent["available"], false);
  EXPECT_EQ(agent["expected"], core->config.expected_agent_version);
  EXPECT_EQ(Json::parse(entries.at("prefs.json"))["closeAction"], "tray");
  // Scans every entry in the archive for both planted secrets.
  for (const auto& [name, text] : entries)
    for (const char* secret : {"sk-SESSION-7777", "tok-TUNNEL-8888"})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << name;

  // Progress events are addressed to the window that made the call, and the last one reports 100
  // percent.
  const auto progress = host.emitted("diagnostics://progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().label, "console");
  EXPECT_EQ(progress.back().payload, (Json{{"stage", "诊断包已导出"}, {"percent", 100}}));
}

TEST_F(DiagnosticsExport, RefusesAPlaceThatIsNoFile) {
  // A relative path and the root directory are both refused before any progress is reported.
  for (const char* path : {"relative.zip", "/"}) EXPECT_EQ(call(path).error(), "导出诊断包失败：保存位置无效") << path;
  EXPECT_TRUE(host.emitted("diagnostics://progress").empty());
}

}  // namespace
}  // namespace nv
