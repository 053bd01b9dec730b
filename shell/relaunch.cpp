#include "relaunch.h"

#include <QCoreApplication>
#include <QFile>
#include <string>

#include "app/folders.h"
#include "platform/detached.h"
#include "update/installation.h"

namespace nv::shell {
namespace {
// Waits up to 15 s for the old process to be gone (or a zombie), then runs the program.
constexpr char kWaitThenRun[] =
    "i=0; while [ -d /proc/$1 ] && ! grep -q '^State:[[:space:]]*Z' /proc/$1/status 2>/dev/null && [ $i -lt 150 ];"
    " do sleep 0.1; i=$((i+1)); done; exec \"$0\"";
}  // namespace

QString relaunch_target() {
  if (auto exe = nv::executable_path())
    if (auto installation = nv::update::find_installation(*exe))
      return QString::fromStdString(nv::update::current_executable(*installation).string());
  return QCoreApplication::applicationFilePath();
}

nv::Status start_after_exit(const QString& program) {
  return nv::platform::start_detached({"/bin/sh", "-c", kWaitThenRun, QFile::encodeName(program).toStdString(),
                                       std::to_string(QCoreApplication::applicationPid())},
                                      nv::platform::Detach::own_session);
}

}  // namespace nv::shell
