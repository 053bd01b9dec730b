#pragma once
#include <memory>

#include "platform/credential_store.h"
#include "platform/launch_at_login.h"
#include "platform/network_watch.h"
#include "platform/opener.h"
#include "platform/process_table.h"

namespace nv::platform {

// The OS facilities the core uses, chosen once at start-up.
struct Platform {
  std::unique_ptr<CredentialStore> credentials;
  std::unique_ptr<Opener> opener;
  std::unique_ptr<LaunchAtLogin> launch_at_login;
  std::unique_ptr<ProcessTable> processes;
  std::unique_ptr<NetworkWatcher> network;  // absent: nobody is told of resume or network changes
};

// This system's implementations (linux/ on Linux). Without `program_for_login`
// a login starts the running executable itself.
Platform make_native_platform(ProgramForLogin program_for_login = {});

}  // namespace nv::platform
