/*
 * Prepares the process before and around QApplication's start: it turns off the web engine's
 * sandbox when running as root, adds software-drawing flags to the engine's environment, checks
 * that some display is configured, and, only while the platform plugin starts, swaps in a message
 * handler that turns a fatal platform error into a printed message and exit code 1.
 */
#include "environment.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "base/log.h"

namespace nv::shell {

void disable_sandbox_if_root() {
  if (geteuid() != 0) return;
  nv::log::app()->warn("以 root 身份运行：网页引擎的沙箱无法启动，已关闭沙箱");
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}

void tune_web_engine() {
  if (qEnvironmentVariable("NV_GPU") == QLatin1String("1")) return;
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // Each flag is appended only if absent, space-separated: empty flags give "--disable-gpu
  // --process-per-site"; "--foo" gives "--foo --disable-gpu --process-per-site".
  for (const char* flag : {"--disable-gpu", "--process-per-site"})
    if (!flags.contains(flag)) flags += QByteArray(flags.isEmpty() ? "" : " ") + flag;
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  // A backend the user already chose is kept.
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
}

std::optional<std::string> missing_display() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    // An empty value counts as unset.
    return v && *v;
  };
  // An explicit platform (offscreen, vnc, ...) brings its own display.
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
  return std::string(kNoDisplayMessage);
}

namespace {
QtMessageHandler previous_handler = nullptr;

void platform_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n(%s)\n", kNoDisplayMessage, qPrintable(message));
    std::fflush(stderr);
    // _Exit ends at once, running no atexit handlers or destructors.
    std::_Exit(1);
  }
  if (previous_handler) previous_handler(type, context, message);
}
}  // namespace

void guard_platform_start() { previous_handler = qInstallMessageHandler(platform_message); }

// Passing back a null previous handler restores Qt's default handler.
void restore_message_handler() { qInstallMessageHandler(previous_handler); }

}  // namespace nv::shell
