#pragma once
#include <filesystem>
#include <string>

#include "base/json.h"

namespace nv::test {

// The local stand-in service, started once per test process on the fixed dev
// addresses and stopped when the process ends. Tests share it, so each test
// should reset it (reset()) before relying on its state.
class DevService {
 public:
  static DevService& get();

  std::string api_base;   // https://api.norvane.localhost:18443
  std::string dash_base;  // http://dash.norvane.localhost:18080
  std::filesystem::path ca_file;

  // A call to the stand-in's loopback-only test controls, e.g. control("POST", "/__dev/reset").
  // Returns the parsed JSON answer (null when the body is empty or not JSON).
  Json control(const std::string& method, const std::string& path, const Json& body = nullptr) const;
  void reset() const;

  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

 private:
  DevService();
  int pid_ = -1;
  std::filesystem::path data_dir_;
};

// Waits scale by this factor on slow machines (NV_TEST_TIME_SCALE, default 1).
double time_scale();

}  // namespace nv::test
