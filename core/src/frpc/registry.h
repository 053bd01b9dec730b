#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.h"
#include "platform/clock.h"

namespace nv::frpc {

class AgentHandle;
struct SyncInFlight;

enum class TunnelStatus { Stopped, Starting, Running, Errored };

inline const char* status_text(TunnelStatus status) {
  switch (status) {
    case TunnelStatus::Stopped: return "stopped";
    case TunnelStatus::Starting: return "starting";
    case TunnelStatus::Running: return "running";
    case TunnelStatus::Errored: return "errored";
  }
  return "stopped";
}

// One tunnel's supervision record. Every start, stop, restart, logout and exit
// bumps `generation`; async work carries the generation it was made for and
// gives up when the record has moved on.
struct TunnelAgent {
  std::optional<std::uint64_t> started_at;  // ms since the epoch of the current run's login
  // When this run's agent went from connected to down (boot clock, ms); kept while it
  // retries, cleared when it logs in again or another agent takes over.
  std::optional<std::uint64_t> connection_lost_at;
  std::map<std::string, bool> proxies;
  std::shared_ptr<AgentHandle> process;
  std::uint64_t generation = 0;
  std::uint32_t reconnect_attempts = 0;
  bool stop_requested = false;
  bool launch_fault = false;
  TunnelStatus status = TunnelStatus::Stopped;
};

using AgentMap = std::map<std::string, TunnelAgent>;

// What tests replace: how long a back-off step really waits, the wall clock, and the
// clock that times a lost connection (sleep included).
struct SupervisorClock {
  std::function<std::chrono::milliseconds(std::uint32_t seconds)> backoff_wait = [](std::uint32_t seconds) {
    return std::chrono::milliseconds(std::chrono::seconds(seconds));
  };
  std::function<std::uint64_t()> now_ms = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  std::function<std::uint64_t()> boot_ms = platform::ms_since_boot;
};

// Whether a tunnel's run-log writes are failing, and in which run (generation)
// that was last said in the application log.
struct RunLogHealth {
  std::uint64_t run = 0;
  bool failing = false;
};

// Per-tunnel agent processes, under one mutex.
struct FrpcRegistry {
  Guarded<AgentMap> agents;
  // The agent's version, once read successfully; failures are retried.
  Guarded<std::optional<std::string>> agent_version;
  Guarded<std::map<std::string, RunLogHealth>> run_log_health;
  // The sync-and-start running for a tunnel; a second one for it joins this one.
  Guarded<std::map<std::string, std::shared_ptr<SyncInFlight>>> syncs;
  // Set before the first start; never changed while agents run.
  SupervisorClock clock;
};

}  // namespace nv::frpc
