/*
 * Passes termination signals to the Qt event loop: the handler writes a byte to one end of a
 * socket pair, and a notifier on the other end runs the exit callback.
 */
#include "shell/signal_watcher.h"

#include "core/files.h"
#include "core/log.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zorlan::shell {
namespace {

int g_signal_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte to the pipe the event loop watches.
void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
}

} // namespace

SignalWatcher::SignalWatcher(std::function<void()> on_exit_request, QObject* parent)
    : QObject(parent), on_exit_request_(std::move(on_exit_request)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) != 0) {
    core::log_error("startup", "cannot watch for termination signals", core::os_error_text(errno));
    return;
  }
  notifier_ = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    // One byte is taken per activation, so two signals in a row give two exit requests.
    [[maybe_unused]] const ssize_t got = ::read(g_signal_pipe[0], &byte, 1);
    on_exit_request_();
  });
  // Installed last, once the pair exists; if creating it failed, this object leaves the signals'
  // handling unchanged.
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

} // namespace zorlan::shell
