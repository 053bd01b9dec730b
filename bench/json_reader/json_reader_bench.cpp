// The bounded JSON reader on what the program's sources may be sent: the time
// to read a wide object and to refuse a too-deep or too-large one (median of
// several runs, per megabyte too), beside the library's own parser on the wide
// object, whose ordered object searches every key before each insertion.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/bridge_input.h"
#include "base/json_reader.h"
#include "update/manifest.h"

namespace {

std::string many_keys(int keys) {
  std::string text = "{";
  for (int i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

std::string deep(int depth) { return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}"; }

std::string big_string(std::size_t bytes) { return "{\"s\":\"" + std::string(bytes - 8, 'x') + "\"}"; }

void measure(const char* name, const std::string& text, const std::function<std::string()>& read, int runs = 7) {
  std::vector<double> times;
  std::string verdict;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    verdict = read();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  const double median = times[times.size() / 2];
  std::printf("%-44s %7.2f MiB  median %9.2f ms  (%8.2f ms/MiB)  %s\n", name, mb, median, median / mb, verdict.c_str());
}

void measure_source(const char* name, const std::string& text, const nv::JsonSource& source) {
  measure(name, text, [&] {
    auto read = nv::read_json(text, source);
    return read ? std::string("read") : read.error();
  });
}

}  // namespace

int main() {
  const std::string keys60k = many_keys(60000), keys100k = many_keys(100000);
  measure_source("page input: object with 60,000 keys", keys60k, nv::kPageInput);
  measure_source("page input: object with 100,000 keys", keys100k, nv::kPageInput);
  measure_source("page input: array nested 60,000 deep", deep(60000), nv::kPageInput);
  measure_source("page input: 8 MiB string (at the limit)", big_string(nv::kPageInput.max_bytes), nv::kPageInput);
  measure_source("page input: 9 MiB string (over the limit)", big_string(9u << 20), nv::kPageInput);
  measure_source("manifest: array nested 400,000 deep", deep(400000), nv::update::kManifestJson);
  // One run: the library's parser is what the reader replaces, and it is slow here.
  for (const auto* text : {&keys60k, &keys100k})
    measure(text == &keys60k ? "library parser: object with 60,000 keys" : "library parser: object with 100,000 keys",
            *text, [&] { return std::to_string(nv::Json::parse(*text).size()) + " keys"; }, 1);
  return 0;
}
