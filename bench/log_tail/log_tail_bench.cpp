// frpc_log_tail over a full pair of run logs (about 2 MB): median of several runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/core.h"
#include "app/dispatcher.h"
#include "frpc/files.h"
#include "frpc/run_log.h"

namespace {

namespace fs = std::filesystem;

// A host with no windows; run_on_ui runs the task at once on the caller's thread.
class NullHost final : public nv::WindowHost {
 public:
  std::vector<std::string> window_labels() override { return {}; }
  bool has_window(const std::string&) override { return false; }
  std::optional<bool> is_visible(const std::string&) override { return std::nullopt; }
  std::optional<bool> is_minimized(const std::string&) override { return std::nullopt; }
  void show(const std::string&) override {}
  void hide(const std::string&) override {}
  void unminimize(const std::string&) override {}
  void minimize(const std::string&) override {}
  bool tray_available() override { return true; }
  void focus(const std::string&) override {}
  nv::Status set_webview_visible(const std::string&, bool) override { return nv::ok_status(); }
  void focus_webview(const std::string&) override {}
  void emit_all(const std::string&, const nv::Json&) override {}
  void emit_to(const std::string&, const std::string&, const nv::Json&) override {}
  void exit(int) override {}
  void run_on_ui(std::function<void()> task) override { task(); }
};

// Appends agent-like records until the current file has rotated once and is full again.
void fill_full_pair(const nv::Folders& folders, const std::string& tunnel_id) {
  // The path result is dereferenced without a check, so the tunnel id must give a valid path.
  const auto log = *nv::frpc::tunnel_log_path(folders, tunnel_id);
  std::int64_t t = 1'700'000'000'000;
  // Record times in milliseconds start at a fixed value and step by 37; every ninth record (i % 9
  // == 0) is WARN, the rest INFO.
  for (long i = 0;; ++i, t += 37) {
    const std::string m = "2026-01-01 12:00:00.000 [I] [proxy/proxy_manager.go:144] [a1b2c3d4] proxy [web-" +
                          std::to_string(i % 17) + "] 隧道连接 #" + std::to_string(i);
    nv::frpc::append_run_log(folders, tunnel_id, {t, i % 9 ? "INFO" : "WARN", m});
    std::error_code ec;
    // Stops once a rotation has produced the older file and the current file is within 200 bytes
    // of the rotation size, so both files are close to full.
    if (fs::exists(nv::frpc::older_log_path(log)) &&
        fs::file_size(log, ec) + 200 >= nv::frpc::kRunLogRotateBytes)
      return;
  }
}

// Each run dispatches the command and blocks on the promise until the reply arrives; `entries`
// keeps the last run's array size, or 0 if that run failed.
double median_ms(nv::Core& core, const nv::Json& args, int runs, std::size_t& entries) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    std::promise<nv::CommandResult> reply;
    const auto start = std::chrono::steady_clock::now();
    nv::dispatch_command(core, "frpc_log_tail", args, "console",
                         [&](nv::CommandResult r) { reply.set_value(std::move(r)); });
    auto result = reply.get_future().get();
    const auto end = std::chrono::steady_clock::now();
    entries = result.ok() ? result->size() : 0;
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  // With 41 runs the median is index 20 of the sorted times.
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("nv-bench-log-tail-" + std::to_string(::getpid()));
  nv::Folders folders{root / "cfg", root / "logs", root / "data"};
  fill_full_pair(folders, "bench-tunnel");
  NullHost host;
  nv::Core core(host, {}, {}, folders);
  // The size of both run log files together.
  const auto bytes = nv::frpc::run_log_size(folders, "bench-tunnel");

  constexpr int kRuns = 41;
  std::size_t entries = 0;
  std::printf("frpc_log_tail over %ju bytes (two files), median of %d runs\n", static_cast<std::uintmax_t>(bytes),
              kRuns);
  // Once without a limit, then with limit 2000, to compare the two reads over the same files.
  const double no_limit = median_ms(core, {{"tunnelId", "bench-tunnel"}}, kRuns, entries);
  std::printf("  no limit   : %7.3f ms  (%zu entries)\n", no_limit, entries);
  const double limit_2000 = median_ms(core, {{"tunnelId", "bench-tunnel"}, {"limit", 2000}}, kRuns, entries);
  std::printf("  limit 2000 : %7.3f ms  (%zu entries; goal under 15 ms)\n", limit_2000, entries);
  fs::remove_all(root);
  return 0;
}
