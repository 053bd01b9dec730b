#pragma once
#include <QString>

#include "base/result.h"

namespace nv::shell {

// What a relaunch starts: in a per-user installation the version `current` points
// at (a just-installed update); otherwise this same executable.
QString relaunch_target();

// Starts `program` once this process has ended, so the new copy finds neither the
// single-instance socket nor the web engine's profile still held, and none of our
// descriptors (the DevTools port among them).
nv::Status start_after_exit(const QString& program);

}  // namespace nv::shell
