/*
 * Starts the program in a fixed order: the self-test exits first, then config, folders and log are
 * set up, the web engine's environment is tuned and the display checked before QApplication
 * exists, then the single-instance guard either hands over to a running copy or listens, and the
 * host, core and shell are built and started before the event loop runs.
 */
#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "agent_expectation.h"
#include "app/core.h"
#include "app/folders.h"
#include "base/log.h"
#include "app/startup.h"
#include "environment.h"
#include "qt_window_host.h"
#include "scheme_handler.h"
#include "self_test.h"
#include "shell_app.h"
#include "signals.h"
#include "single_instance.h"

int main(int argc, char** argv) {
  nv::AppConfig config = nv::make_app_config();
  // Before the log, the display and the single-instance guard: a self-test touches none of them.
  if (nv::shell::wants_self_test(argc, argv)) return nv::shell::run_self_test(config.version);
  // The version and toolkit fields are filled only here, after the self-test has returned.
  config.expected_agent_version = nv::shell::expected_agent_version();
  config.toolkit_version = std::string("Qt ") + qVersion();
  nv::Folders folders = nv::resolve_folders(config.identifier);
  nv::log::install_log_facility(folders.app_logs, config.product_name);
  nv::shell::disable_sandbox_if_root();
  nv::shell::tune_web_engine();
  // A missing display ends the process with code 1 before QApplication is built.
  if (auto problem = nv::shell::missing_display()) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  nv::shell::register_app_scheme();

  // The guard covers only QApplication's construction, where the platform plugin loads.
  nv::shell::guard_platform_start();
  QApplication app(argc, argv);
  nv::shell::restore_message_handler();
  QApplication::setApplicationName(QString::fromStdString(config.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(config.version));
  QApplication::setDesktopFileName(QStringLiteral("com.norvane.client"));
  // Hiding every window does not quit; quitting goes through QApplication::exit, which the host's
  // exit() posts.
  QApplication::setQuitOnLastWindowClosed(false);
  QIcon icon;
  for (const char* size : {"32x32", "128x128", "128x128@2x"})
    icon.addFile(QStringLiteral(":/shell/icons/%1.png").arg(QLatin1String(size)));
  QApplication::setWindowIcon(icon);

  nv::shell::SingleInstance instance(folders.config);
  // A running copy took the hand-over, so this one exits with 0 and opens no window.
  if (instance.hand_over()) return 0;
  instance.listen();
  nv::shell::quit_on_termination_signals();

  // Declared before core and shell, the host is destroyed after both.
  nv::shell::QtWindowHost host;
  nv::Core core(host, nv::make_platform(), std::move(config), std::move(folders));
  nv::shell::ShellApp shell(core, host, instance);
  core.runtime.start();
  shell.start();

  const int code = QApplication::exec();
  // Final-exit work and the runtime's stop run once the event loop has returned.
  nv::on_final_exit(core);
  core.runtime.stop();
  return code;
}
