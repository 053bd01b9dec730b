/*
 * Turns SIGTERM and SIGINT into an ordinary event-loop exit. The handler writes one byte into a
 * socket pair, and a notifier on the other end reads it on the UI thread and calls exit(0).
 */
#include "signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace nv::shell {
namespace {
int signal_fds[2] = {-1, -1};

void on_signal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here; the event loop does the rest.
  [[maybe_unused]] auto n = ::write(signal_fds[0], &byte, 1);
}
}  // namespace

void quit_on_termination_signals() {
  // If the pair cannot be made, no handler is installed and the signals keep their default action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_fds) != 0) return;
  auto* notifier = new QSocketNotifier(signal_fds[1], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
    notifier->setEnabled(false);
    char byte;
    [[maybe_unused]] auto n = ::read(signal_fds[1], &byte, 1);
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // The handlers are installed last, once the notifier is ready; SA_RESTART resumes system calls
  // that the signal interrupts.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace nv::shell
