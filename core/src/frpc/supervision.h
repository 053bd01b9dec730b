#pragma once
#include "frpc/registry.h"

namespace nv {
class EventSink;
class Runtime;
struct AppConfig;
struct Folders;
}  // namespace nv

namespace nv::frpc {

// What supervising the agents works with. The composition root owns every part
// and outlives all supervision work; this only refers to them, so it is passed by value.
struct Supervision {
  FrpcRegistry& registry;
  Runtime& runtime;
  EventSink& events;  // tunnel events go to the console window
  const AppConfig& config;
  const Folders& folders;
};

}  // namespace nv::frpc
