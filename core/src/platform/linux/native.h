#pragma once
#include <memory>

#include "platform/platform.h"

// One factory per facility, each in its own file.
namespace nv::platform::linux_impl {

std::unique_ptr<CredentialStore> make_credential_store();  // secret_service.cpp
std::unique_ptr<Opener> make_opener();                     // opener.cpp
std::unique_ptr<LaunchAtLogin> make_launch_at_login(ProgramForLogin program_for_login = {});  // xdg_autostart.cpp
std::unique_ptr<ProcessTable> make_process_table();        // proc_table.cpp
std::unique_ptr<NetworkWatcher> make_network_watcher();    // network_watch.cpp

}  // namespace nv::platform::linux_impl
