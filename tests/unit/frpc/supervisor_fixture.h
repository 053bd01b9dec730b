#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/core.h"
#include "app/dispatcher.h"
#include "app/subsystems.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/temp_dir.h"
#include "frpc/files.h"
#include "frpc/lifecycle.h"

namespace nv::frpc::testing {

using nv::testing::FakeWindowHost;
using nv::testing::TempDir;

// Waits scale by NV_TEST_TIME_SCALE on slow machines.
inline bool wait_until(const std::function<bool()>& done, double seconds = 10) {
  const char* scale = std::getenv("NV_TEST_TIME_SCALE");
  const auto limit = std::chrono::duration<double>(seconds * (scale ? std::atof(scale) : 1.0));
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A live process, not a zombie waiting for its parent.
inline bool process_alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  if (!(stat >> pid_field >> name >> state)) return false;
  return state != "Z" && state != "X";
}

// Live processes whose command line names this configuration file.
inline int agents_running(const std::filesystem::path& config_file) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(config_file.string()) != std::string::npos) count += process_alive(std::stoi(pid));
  }
  return count;
}

// The fake host with a hook that runs as an event is sent, before it is recorded.
// Takes over the supervisor's back-off wait: records each requested delay and
// waits 1 ms instead, so a relaunch series runs in a moment.
class BackoffRecorder {
 public:
  explicit BackoffRecorder(Core& core) {
    core.frpc.clock.backoff_wait = [this](std::uint32_t seconds) {
      std::lock_guard lock(mutex_);
      waits_.push_back(seconds);
      return std::chrono::milliseconds(1);
    };
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return waits_.size();
  }
  std::vector<std::uint32_t> first(std::size_t n) const {
    std::lock_guard lock(mutex_);
    return {waits_.begin(), waits_.begin() + static_cast<std::ptrdiff_t>(std::min(n, waits_.size()))};
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> waits_;
};

class HookedHost : public FakeWindowHost {
 public:
  std::function<void(const std::string& event, const Json& payload)> on_emit;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    if (on_emit) on_emit(event, payload);
    FakeWindowHost::emit_to(label, event, payload);
  }
};

// A core with temporary folders, a fake window host and the given agent executable.
struct CoreFixture {
  TempDir tmp;
  HookedHost host;
  std::unique_ptr<Core> core;

  explicit CoreFixture(std::filesystem::path agent = {}) {
    AppConfig config;
    config.agent_path = agent.empty() ? tmp / "frpc" : agent;
    core = std::make_unique<Core>(host, platform::Platform{}, config,
                                  Folders{tmp / "config", tmp / "logs", tmp / "data"});
    core->runtime.start();
  }
  ~CoreFixture() {
    kill_all_agents(core->frpc);
    core->runtime.stop();
  }

  // The supervision of this core's agents, for calls below the command surface.
  Supervision supervision() { return nv::supervision(*core); }

  // A shell script standing in for the agent; $1 $2 are "-c" and the configuration path.
  void write_agent(const std::string& body) {
    const auto path = core->config.agent_path;
    nv::testing::write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }
  void write_config(const std::string& tunnel_id, const std::string& text = "serverPort = 7000\n") {
    ASSERT_TRUE(write_tunnel_config(core->folders, tunnel_id, text).ok());
  }

  CommandResult call(const std::string& name, const Json& args = Json::object()) {
    std::optional<CommandResult> result;
    std::mutex m;
    dispatch_command(*core, name, args, "console", [&](CommandResult r) {
      std::lock_guard lock(m);
      result = std::move(r);
    });
    wait_until([&] {
      std::lock_guard lock(m);
      return result.has_value();
    }, 30);
    std::lock_guard lock(m);
    return result ? std::move(*result) : CommandResult(fail("no reply"));
  }

  // Payloads of one event for one tunnel, in order; every one went to "console".
  std::vector<Json> events(const std::string& event, const std::string& tunnel_id) const {
    std::vector<Json> found;
    for (const auto& e : host.emitted(event)) {
      EXPECT_EQ(e.label, std::optional<std::string>("console"));
      if (e.payload["tunnelId"] == tunnel_id) found.push_back(e.payload);
    }
    return found;
  }
  std::vector<std::string> statuses(const std::string& tunnel_id) const {
    std::vector<std::string> out;
    for (const auto& p : events(kStatusEvent, tunnel_id)) out.push_back(p["status"]);
    return out;
  }
  std::vector<std::string> log_messages(const std::string& tunnel_id, const std::string& level = "") const {
    std::vector<std::string> out;
    for (const auto& p : events(kLogEvent, tunnel_id))
      if (level.empty() || p["lv"] == level) out.push_back(p["m"]);
    return out;
  }
  std::string status(const std::string& tunnel_id) {
    auto r = call("frpc_status", {{"tunnelId", tunnel_id}});
    return r.ok() ? r->get<std::string>() : r.error();
  }
};

}  // namespace nv::frpc::testing
