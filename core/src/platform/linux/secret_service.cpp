#include "platform/linux/native.h"

namespace nv::platform::linux_impl {

std::unique_ptr<CredentialStore> make_credential_store() { return nullptr; }

}  // namespace nv::platform::linux_impl
