/*
 * Forks a writer, kills it after a delay and counts the bytes it left in a pipe, one per finished
 * write.
 */
#include "support/killed_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zorlan::test {

int write_until_killed(const std::function<bool(int)>& write, std::chrono::microseconds delay) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return -1;
  }
  const pid_t pid = ::fork();
  // The child leaves only through _exit or the kill, so it never returns into the test program or
  // runs its exit handlers.
  if (pid == 0) {
    ::close(fds[0]);
    for (int n = 0;; ++n) {
      if (!write(n)) {
        ::_exit(2);
      }
      // One byte per completed write tells the parent how far the child got.
      const char done = 1;
      if (::write(fds[1], &done, 1) != 1) {
        ::_exit(3);
      }
    }
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  int completed = 0;
  char buffer[256];
  // Reaches end of file because the parent closed its write end and the child is dead. A kill
  // between a write and its byte makes the count one lower.
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    completed += static_cast<int>(got);
  }
  ::close(fds[0]);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    ADD_FAILURE() << "the writer stopped on its own with status " << status;
    return -1;
  }
  return completed;
}

} // namespace zorlan::test
