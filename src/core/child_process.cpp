#include "core/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorlan::core {
namespace {

// Between the fork and the exec only async-signal-safe calls: another thread may have held the
// allocator's or any other lock at the fork, and in the child nobody would ever release it.

bool null_device_onto(int target, int flags) {
  const int fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  if (fd == target) {
    return ::fcntl(fd, F_SETFD, 0) == 0;
  }
  const bool moved = ::dup2(fd, target) == target;
  ::close(fd);
  return moved;
}

bool stderr_onto(int fd) {
  if (fd == STDERR_FILENO) {
    return ::fcntl(fd, F_SETFD, 0) == 0;
  }
  return ::dup2(fd, STDERR_FILENO) == STDERR_FILENO;
}

// Our handlers must not run in the child before the exec replaces them; ignored signals stay
// ignored, except SIGPIPE, which a program expects at its default.
void default_signal_handlers() {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current = {};
    if (::sigaction(signal, nullptr, &current) != 0) {
      continue; // SIGKILL, SIGSTOP and the C library's own cannot be changed
    }
    if (current.sa_handler != SIG_IGN || signal == SIGPIPE) {
      ::sigaction(signal, &default_action, nullptr);
    }
  }
}

[[noreturn]] void fail_start(int error_fd) {
  const int error = errno;
  ssize_t written = 0;
  do {
    written = ::write(error_fd, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  ::_exit(127);
}

[[noreturn]] void become_program(const char* program, char* const argv[], int stderr_fd,
                                 pid_t parent, int error_fd, const sigset_t& empty_mask) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    fail_start(error_fd);
  }
  // Had the parent already died before the line above, no signal would ever come.
  if (::getppid() != parent) {
    ::_exit(127);
  }
  if (::setpgid(0, 0) != 0) {
    fail_start(error_fd);
  }
  if (!stderr_onto(stderr_fd) || !null_device_onto(STDIN_FILENO, O_RDONLY) ||
      !null_device_onto(STDOUT_FILENO, O_WRONLY)) {
    fail_start(error_fd);
  }
  // Descriptors someone opened without close-on-exec (a listening socket, a lock file) must
  // not live on in the program. Older kernels refuse the call; then only close-on-exec holds.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  default_signal_handlers();
  ::sigprocmask(SIG_SETMASK, &empty_mask, nullptr);
  ::execve(program, argv, environ);
  fail_start(error_fd);
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

int start_child(const char* program, char* const argv[], int stderr_fd, pid_t& pid) {
  // Carries the child's errno when the start fails; end of file once the exec has closed it.
  int error_pipe[2] = {-1, -1};
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    return errno;
  }
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  sigset_t all_signals;
  sigfillset(&all_signals);
  sigset_t previous_mask;
  // No signal is handled in the child until its handlers are back to their defaults.
  ::pthread_sigmask(SIG_SETMASK, &all_signals, &previous_mask);
  const pid_t parent = ::getpid();
  // _Fork runs no fork handlers of other libraries, and is itself async-signal-safe.
  const pid_t child = ::_Fork();
  if (child == 0) {
    ::close(error_pipe[0]);
    become_program(program, argv, stderr_fd, parent, error_pipe[1], empty_mask);
  }
  const int fork_error = child < 0 ? errno : 0;
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::close(error_pipe[1]);
  if (child < 0) {
    ::close(error_pipe[0]);
    return fork_error;
  }

  int child_error = 0;
  ssize_t n = 0;
  do {
    n = ::read(error_pipe[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  ::close(error_pipe[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    reap(child);
    return child_error;
  }
  if (n != 0) {
    // Half a report, or no way to read it: the child may run or not, so end it for sure.
    const int read_error = n < 0 ? errno : EIO;
    ::kill(child, SIGKILL);
    reap(child);
    return read_error;
  }
  pid = child;
  return 0;
}

} // namespace zorlan::core
