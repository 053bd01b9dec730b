// Page input as the bridge receives it: the time to read a wide object and to
// refuse a too-deep or too-large one (median of several runs, per megabyte too).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/bridge_input.h"

namespace {

// Builds one flat object with `keys` integer members, e.g. keys=2 gives {"k0":0,"k1":1}; only the
// first key goes without a leading comma.
std::string many_keys(int keys) {
  std::string text = "{";
  for (int i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

// Nests `depth` empty arrays under "a": depth=2 gives {"a":[[]]}, one level more than `depth` when
// the outer object is counted.
std::string deep(int depth) { return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}"; }

// The wrapper {"s":""} takes 8 bytes, so the text is exactly `bytes` long; `bytes` must be at
// least 8.
std::string big_string(std::size_t bytes) { return "{\"s\":\"" + std::string(bytes - 8, 'x') + "\"}"; }

void measure(const char* name, const std::string& text) {
  std::vector<double> runs;
  bool ok = false;
  std::string error;
  for (int i = 0; i < 7; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto parsed = nv::parse_bridge_input(text);
    runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // ok and error keep the verdict of the last of the seven runs.
    ok = parsed.ok();
    if (!ok) error = parsed.error();
  }
  // Sorted so that index 3 of the seven times is the median.
  std::sort(runs.begin(), runs.end());
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  std::printf("%-34s %9.2f MiB  median %8.2f ms  (%6.2f ms/MiB)  %s\n", name, mb, runs[runs.size() / 2],
              runs[runs.size() / 2] / mb, ok ? "read" : error.c_str());
}

}  // namespace

int main() {
  measure("object with 60,000 keys", many_keys(60000));
  measure("object with 100,000 keys", many_keys(100000));
  measure("array nested 60,000 deep", deep(60000));
  measure("8 MiB string (at the limit)", big_string(nv::kBridgeInputMaxBytes));
  measure("9 MiB string (over the limit)", big_string(9u * 1024 * 1024));
  return 0;
}
