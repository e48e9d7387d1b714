/*
 * install creates a socket pair and points the three handlers at its write end. Each ExitSignals
 * built afterwards watches the read end and emits received with each signal number it reads. One
 * built before install, or after a failed socketpair, gets no notifier and never emits.
 */
#include "platform/ExitSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
  const char byte = static_cast<char>(signal);
  // Only async-signal-safe work here: the event loop reads the byte.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void ExitSignals::install() {
  // A second install does nothing.
  if (signalPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls cut short by a signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

ExitSignals::ExitSignals(QObject* parent) : QObject(parent) {
  if (signalPipe[0] < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    // One byte is read per activation. Reading it as unsigned keeps the emitted number
    // non-negative.
    if (::read(signalPipe[0], &byte, 1) == 1) emit received(static_cast<unsigned char>(byte));
  });
}

ExitSignals::~ExitSignals() = default;
