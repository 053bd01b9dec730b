// Agent output throughput: the stand-in agent floods a running tunnel; every
// line is classified, appended to the run log and sent as an event. Meanwhile a
// trivial command is dispatched on a simulated UI thread, which also carries
// every event towards the page, and its round trip is measured. Then 20 idle
// tunnels: the core's CPU time and memory over 30 s.
//
// Usage: norvane_bench_frpc_throughput [lines=200000] [runs=3] [idle_seconds=30]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <thread>

#include "app/core.h"
#include "app/dispatcher.h"
#include "app/subsystems.h"
#include "base/log.h"
#include <spdlog/spdlog.h>
#include "frpc/files.h"
#include "frpc/lifecycle.h"
#include "frpc/supervisor.h"

namespace {

using namespace nv;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The shell's UI thread: one queue of tasks, run in order.
class UiThread {
 public:
  // The worker starts in the initializer; thread_ is declared last, so m_, cv_ and tasks_ are
  // built before loop() uses them.
  UiThread() : thread_([this] { loop(); }) {}
  ~UiThread() {
    // An empty task is the stop signal: loop() runs every task queued ahead of it and then
    // returns, which lets join() finish.
    post({});
    thread_.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(m_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // An empty function object ends the loop, so tasks posted after it never run.
      if (!task) return;
      task();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
};

// Events cross to the page on the UI thread, as the shell does it.
class BenchHost : public WindowHost {
 public:
  explicit BenchHost(UiThread& ui) : ui_(ui) {}
  // The measuring thread reads these counters while emit_to updates them, hence atomics.
  std::atomic<long> log_events{0};
  std::atomic<bool> flood_done{false};
  // Ticks of the steady clock at the first log event; 0 until one arrives.
  std::atomic<Clock::rep> first_line_at{0};

  std::vector<std::string> window_labels() override { return {"login", "console"}; }
  bool has_window(const std::string&) override { return true; }
  std::optional<bool> is_visible(const std::string&) override { return true; }
  std::optional<bool> is_minimized(const std::string&) override { return false; }
  void show(const std::string&) override {}
  void hide(const std::string&) override {}
  void unminimize(const std::string&) override {}
  void minimize(const std::string&) override {}
  bool tray_available() override { return true; }
  void focus(const std::string&) override {}
  Status set_webview_visible(const std::string&, bool) override { return ok_status(); }
  void focus_webview(const std::string&) override {}
  void emit_all(const std::string&, const Json&) override {}
  void emit_to(const std::string&, const std::string& event, const Json& payload) override {
    if (event == frpc::kLogEvent) {
      // fetch_add returns the previous count, so only the call that sees 0 stamps the start time.
      if (log_events.fetch_add(1, std::memory_order_relaxed) == 0) first_line_at = Clock::now().time_since_epoch().count();
      // The flood ends on a message containing "flood done"; the payload must hold a string under
      // "m", or get_ref throws.
      if (payload["m"].get_ref<const std::string&>().find("flood done") != std::string::npos) flood_done = true;
    }
    // Every event, log or not, posts a task holding a serialized copy of its payload, so the UI
    // thread pays for each event before it reaches a queued command.
    ui_.post([text = payload.dump()] { (void)text.size(); });
  }
  void exit(int) override {}
  void run_on_ui(std::function<void()> task) override { ui_.post(std::move(task)); }

 private:
  UiThread& ui_;
};

// Nearest rank over a sorted copy: 100 samples at p=0.99 give index 0.99*99+0.5 = 98.51, truncated
// to 98; an empty vector gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// p=0.5 picks the upper middle for even sizes: 4 samples give index 0.5*3+0.5 = 2.
double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User plus system time of the whole process, the microsecond parts summed and then scaled to
  // seconds.
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

struct FloodRun {
  double lines_per_second = 0;
  double rtt_median_ms = 0;
  double rtt_p99_ms = 0;
  size_t rtt_samples = 0;
};

// Configs, logs and data all live under `root`; the runtime is started before returning so that
// commands and agents can run.
std::unique_ptr<Core> make_core(WindowHost& host, const fs::path& root) {
  AppConfig config;
  config.agent_path = fs::path(NV_SOURCE_DIR) / "devservice" / "dist" / "frpc";
  auto core = std::make_unique<Core>(host, platform::Platform{}, config, Folders{root / "config", root / "logs", root / "data"});
  core->runtime.start();
  return core;
}

FloodRun flood_once(long lines, const fs::path& root) {
  UiThread ui;
  BenchHost host(ui);
  auto core = make_core(host, root);
  (void)frpc::write_tunnel_config(core->folders, "flood", "serverPort = 7000\n");

  // A tunnel that fails to start ends the whole benchmark with status 1.
  if (auto s = frpc::start_agent(supervision(*core), "flood"); !s) {
    std::fprintf(stderr, "start failed: %s\n", s.error().c_str());
    std::exit(1);
  }
  std::vector<double> rtts;
  while (!host.flood_done) {
    std::promise<void> replied;
    const auto sent = Clock::now();
    // The command is dispatched from the UI thread as the shell does, so its round trip includes
    // waiting behind queued event tasks; the reply wakes this thread through the promise.
    ui.post([&] {
      dispatch_command(*core, "frpc_status", Json{{"tunnelId", "flood"}}, "console", [&](CommandResult) { replied.set_value(); });
    });
    replied.get_future().wait();
    rtts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    // A 2 ms pause between samples.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // From the first line, so the agent's own start-up is not counted.
  const Clock::time_point first{Clock::duration(host.first_line_at.load())};
  const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
  // Rate = log events received / seconds from the first line until flood done was seen.
  FloodRun run{host.log_events.load() / seconds, median(rtts), percentile(rtts, 0.99), rtts.size()};
  // Agents are killed before the runtime stops.
  frpc::kill_all_agents(core->frpc);
  core->runtime.stop();
  return run;
}

void idle_tunnels(int count, int seconds, const fs::path& root) {
  UiThread ui;
  BenchHost host(ui);
  auto core = make_core(host, root);
  for (int i = 0; i < count; ++i) {
    const std::string id = "idle-" + std::to_string(i);
    (void)frpc::write_tunnel_config(core->folders, id, "serverPort = 7000\n");
    (void)frpc::start_agent(supervision(*core), id);
  }
  while (host.log_events.load() < 2L * count) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // One more second to settle before the baseline is taken.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long rss_before = rss_kib();
  const double cpu_before = cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = cpu_seconds() - cpu_before;
  std::printf("idle: %d tunnels for %d s: core CPU %.3f s (%.3f%% of one core), RSS %ld KiB (was %ld KiB)\n", count,
              seconds, cpu, 100.0 * cpu / seconds, rss_kib(), rss_before);
  frpc::kill_all_agents(core->frpc);
  core->runtime.stop();
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const int idle_seconds = argc > 3 ? std::atoi(argv[3]) : 30;
  // The core log would measure the terminal.
  for (auto logger : {nv::log::app(), nv::log::frpc()}) logger->set_level(spdlog::level::off);

  // The process id keeps the temporary folder separate for each run of the program.
  const fs::path root = fs::temp_directory_path() / ("nv-bench-frpc-" + std::to_string(::getpid()));
  ::setenv("NV_FAKE_FRPC_MODE", "flood", 1);
  ::setenv("NV_FAKE_FRPC_FLOOD_LINES", std::to_string(lines).c_str(), 1);
  std::vector<double> rates, medians, p99s;
  for (int i = 0; i < runs; ++i) {
    // Wiped before each run, so every run starts without configs or logs.
    fs::remove_all(root);
    const auto run = flood_once(lines, root);
    std::printf("flood run %d: %.0f lines/s, command round trip median %.2f ms, p99 %.2f ms (%zu samples)\n", i + 1,
                run.lines_per_second, run.rtt_median_ms, run.rtt_p99_ms, run.rtt_samples);
    rates.push_back(run.lines_per_second);
    medians.push_back(run.rtt_median_ms);
    p99s.push_back(run.rtt_p99_ms);
  }
  // Each figure is the median of the per-run values, e.g. the middle of three rates.
  std::printf("flood median of %d runs (%ld lines each): %.0f lines/s; round trip median %.2f ms, p99 %.2f ms\n", runs,
              lines, median(rates), median(medians), median(p99s));

  // Idle agents: a login line, one more line, then nothing.
  ::setenv("NV_FAKE_FRPC_FLOOD_LINES", "1", 1);
  fs::remove_all(root);
  idle_tunnels(20, idle_seconds, root);
  fs::remove_all(root);
  return 0;
}
