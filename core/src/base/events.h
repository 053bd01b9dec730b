#pragma once
#include <string>

#include "base/json.h"

namespace nv {

// Where the core's events go: the page in each window. The desktop shell takes
// them (WindowHost); a subsystem sees no more of the shell than this. May be
// called from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit_all(const std::string& event, const Json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
};

}  // namespace nv
