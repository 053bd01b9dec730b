#include "relaunch.h"

#include <QCoreApplication>
#include <QProcess>

#include "app/folders.h"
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

bool start_after_exit(const QString& program) {
  return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QString::fromLatin1(kWaitThenRun), program,
                                  QString::number(QCoreApplication::applicationPid())});
}

}  // namespace nv::shell
