// SPDX-License-Identifier: GPL-3.0-or-later
#include "quit_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace penwick {

namespace {
// Turns quit signals into a Qt signal: the handler writes the signal's number into one end of a
// socket pair, and a notifier on the other end emits received() from the event loop.
int pipeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal) {
  // Async-signal-safe: one write, errno kept as the interrupted code left it.
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}
}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
    std::perror("cannot watch for quit signals");
  _notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, [this] {
    // Reads until the non-blocking socket is empty, so signals that arrived together are each
    // emitted.
    char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) emit received(static_cast<unsigned char>(byte));
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

// The default handlers return first, so onSignal can no longer write to a descriptor being closed;
// the notifier goes before the socket it watches.
QuitSignals::~QuitSignals() {
  for (int s : kSignals) ::signal(s, SIG_DFL);
  delete _notifier;
  for (int& fd : pipeFds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace penwick
