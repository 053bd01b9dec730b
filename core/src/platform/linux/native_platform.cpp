/*
 * Builds the Linux Platform from one factory per facility; only the login launcher receives the
 * caller's program-for-login mapping, which is moved in.
 */
#include "platform/linux/native.h"
#include "platform/platform.h"

namespace nv::platform {

Platform make_native_platform(ProgramForLogin program_for_login) {
  Platform p;
  p.credentials = linux_impl::make_credential_store();
  p.opener = linux_impl::make_opener();
  p.launch_at_login = linux_impl::make_launch_at_login(std::move(program_for_login));
  p.processes = linux_impl::make_process_table();
  p.network = linux_impl::make_network_watcher();
  return p;
}

}  // namespace nv::platform
