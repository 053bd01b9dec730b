// libFuzzer targets for the readers of JSON from outside the process, one per
// reader, chosen by NV_FUZZ_READER (run.sh runs each in turn). Whatever the
// text: a verdict, an accepted value within the source's limits and equal to
// what the library's own parser reads (key order included), never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge_limits.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "app/prefs_json.h"
#include "app/window_geometry.h"
#include "frpc/autostart.h"
#include "frpc/config_answer.h"
#include "sso/exchange_answer.h"
#include "update/manifest.h"

namespace {

using nv::Json;

// The library's parser is not safe on deep input, so this counts without recursion.
std::size_t depth_of(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    auto [value, depth] = todo.back();
    todo.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& child : *value) todo.push_back({&child, depth + 1});
  }
  return deepest;
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void require(bool condition) {
  if (!condition) std::abort();
}

// The reader's verdict on its own; returns the value when accepted.
const Json* check_read(std::string_view text, const nv::JsonSource& source, nv::JsonRead& read) {
  read = nv::read_json(text, source);
  if (!read) {
    require(!read.error().empty());
    return nullptr;
  }
  require(text.size() <= source.max_bytes && depth_of(*read) <= source.max_depth);
  // Within the limits the library's parser is safe to run for comparison.
  const Json library = Json::parse(text, nullptr, false);
  require(!library.is_discarded() && dump(library) == dump(*read));
  return &*read;
}

void page(std::string_view text) {
  nv::JsonRead read = Json();
  check_read(text, nv::kPageInput, read);
}

void manifest(std::string_view text) {
  nv::JsonRead read = Json();
  check_read(text, nv::update::kManifestJson, read);
  const auto m = nv::update::parse_manifest(text);
  require(m ? !m->url.empty() && !m->signature.empty() && nv::update::parse_semver(m->version).has_value()
            : !m.error().empty());
}

void config_answer(std::string_view text) {
  nv::JsonRead read = Json();
  check_read(nv::frpc::trim_unicode_space(text), nv::frpc::kConfigEnvelopeJson, read);
  const auto answer = nv::frpc::read_config_answer("t1", text);
  require(answer ? *answer == nv::frpc::trim_unicode_space(text) && !answer->empty() : !answer.error().empty());
}

void exchange_answer(std::string_view text) {
  nv::JsonRead read = Json();
  check_read(text, nv::sso::kExchangeAnswerJson, read);
  const auto outcome = nv::sso::judge_exchange_answer(text);
  using Kind = nv::sso::ExchangeOutcome::Kind;
  if (outcome.kind == Kind::Success) require(!outcome.secret_key.empty() && outcome.failure.empty());
  if (outcome.kind == Kind::Failed) require(!outcome.failure.empty() && outcome.secret_key.empty());
}

void prefs(std::string_view text) {
  nv::JsonRead read = Json();
  check_read(text, nv::kPrefsJson, read);
  // What was read is written back in a form that reads as the same.
  if (const auto p = nv::parse_prefs(text)) require(nv::parse_prefs(nv::format_prefs(*p)) == p);
}

void autostart(std::string_view text) {
  nv::JsonRead read = Json();
  if (const Json* doc = check_read(text, nv::frpc::kAutostartJson, read)) {
    const auto ids = nv::frpc::autostart_ids(*doc);
    if (!ids.empty()) require(nv::frpc::autostart_ids(Json::parse(dump(Json(ids)))) == ids);
  }
}

void window_state(std::string_view text) {
  nv::JsonRead read = Json();
  if (const Json* doc = check_read(text, nv::kWindowStateJson, read)) {
    const auto rects = nv::window_rects_from_json(*doc);
    for (const auto& [label, r] : rects) require(r.width > 0 && r.height > 0);
    require(nv::window_rects_from_json(nv::window_rects_to_json(rects)) == rects);
  }
}

struct Target {
  const char* name;
  void (*run)(std::string_view);
};
constexpr Target kTargets[] = {{"page", page},           {"manifest", manifest},   {"config", config_answer},
                               {"exchange", exchange_answer}, {"prefs", prefs}, {"autostart", autostart},
                               {"window", window_state}};
void (*chosen)(std::string_view) = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("NV_FUZZ_READER");
  for (const auto& target : kTargets)
    if (name && std::strcmp(name, target.name) == 0) chosen = target.run;
  if (!chosen) std::abort();  // run.sh names one of kTargets
  // The readers log each refusal; millions of lines would only slow the run.
  for (const auto& logger : {nv::log::app(), nv::log::frpc(), nv::log::sso()}) logger->set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chosen(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
