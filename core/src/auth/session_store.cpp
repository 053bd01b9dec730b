#include "auth/session_store.h"

namespace nv::auth {

bool restore_session(Core&) { return false; }

}  // namespace nv::auth
