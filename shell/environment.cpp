#include "environment.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/log.h"

namespace nv::shell {

void disable_sandbox_if_root() {
  if (geteuid() != 0) return;
  nv::log::app()->warn("以 root 身份运行：网页引擎的沙箱无法启动，已关闭沙箱");
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}

std::optional<std::string> missing_display() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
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
    std::_Exit(1);
  }
  if (previous_handler) previous_handler(type, context, message);
}
}  // namespace

void guard_platform_start() { previous_handler = qInstallMessageHandler(platform_message); }

void restore_message_handler() { qInstallMessageHandler(previous_handler); }

}  // namespace nv::shell
