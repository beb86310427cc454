/*
 * Runs a watchdog thread that ends the process unless disarm or the destructor wakes it in time.
 */
#include "shell/exit_deadline.h"

#include "core/log.h"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

namespace zorlan::shell {

ExitDeadline::ExitDeadline(int status, std::chrono::milliseconds limit) {
  thread_ = std::thread([this, status, limit] {
    std::unique_lock lock(mutex_);
    // The predicate also catches a disarm that came before this wait began, and ignores spurious
    // wake-ups.
    if (disarmed_changed_.wait_for(lock, limit, [this] { return disarmed_; })) {
      return;
    }
    core::log_line("quit", fmt::format("teardown still running after {} ms; ending the process",
                                       limit.count()));
    ::_exit(status);
  });
  pthread_setname_np(thread_.native_handle(), "exit-deadline");
}

ExitDeadline::~ExitDeadline() {
  disarm();
  // Disarmed first, or the join would wait until the limit ended the process.
  thread_.join();
}

void ExitDeadline::disarm() {
  {
    std::lock_guard lock(mutex_);
    disarmed_ = true;
  }
  disarmed_changed_.notify_all();
}

} // namespace zorlan::shell
