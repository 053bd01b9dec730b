/*
 * Builds a Core for integration tests that talks to the shared dev service. The Core gets a fake
 * window host, a fake credential store reachable through store, and the service's CA file. Its
 * runtime is started here and stopped in the destructor. call dispatches a command and blocks
 * until the reply comes, and api fills in a standard api_request.
 */
#pragma once
#include <future>
#include <memory>

#include "app/core.h"
#include "app/dispatcher.h"
#include "support/dev_service.h"
#include "unit/auth/fake_credential_store.h"
#include "unit/fakes/fake_window_host.h"

namespace nv::testing {

// A core wired to the running stand-in service: its domain, its CA, a live runtime.
struct ServiceHarness {
  // One service is shared by the whole process. It is reset at construction so each harness starts
  // from its defaults.
  test::DevService& service = test::DevService::get();
  FakeWindowHost host;
  FakeCredentialStore* store = nullptr;
  std::unique_ptr<Core> core;

  explicit ServiceHarness(std::unique_ptr<platform::Opener> opener = nullptr) {
    service.reset();
    platform::Platform platform;
    auto fake = std::make_unique<FakeCredentialStore>();
    // The raw pointer is taken before the unique_ptr is moved into the platform, so tests can
    // reach the fake directly.
    store = fake.get();
    platform.credentials = std::move(fake);
    platform.opener = std::move(opener);
    AppConfig config;
    config.dev_ca_file = service.ca_file;
    core = std::make_unique<Core>(host, std::move(platform), config, Folders{});
    core->runtime.start();
  }
  ~ServiceHarness() { core->runtime.stop(); }

  CommandResult call(std::string_view name, const Json& args) {
    std::promise<CommandResult> reply;
    auto answer = reply.get_future();
    // The callback refers to the local promise, so call must not return before the reply arrives;
    // get() waits for it.
    dispatch_command(*core, name, args, "console", [&](CommandResult r) { reply.set_value(std::move(r)); });
    return answer.get();
  }
  CommandResult api(const std::string& method, const std::string& path, Json extra = Json::object()) {
    Json args = {{"url", service.api_base + path}, {"method", method}, {"headers", Json::object()}, {"body", nullptr}};
    // Keys in extra replace the defaults whole. For example, a headers entry replaces the empty
    // header object.
    for (auto& [k, v] : extra.items()) args[k] = v;
    return call("api_request", args);
  }
  // The stand-in's log of API requests to `path`.
  Json requests(const std::string& path) { return service.control("GET", "/__dev/requests?path=" + path); }
};

inline constexpr const char* kSeedKey = "nvk_dev_0123456789abcdef0123456789abcdef";

}  // namespace nv::testing
