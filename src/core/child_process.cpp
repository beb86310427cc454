#include "core/child_process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorlan::core {
namespace {

// Between the clone and the exec only async-signal-safe calls that touch nothing of ours but the
// plan: another thread may hold the allocator's or any other lock, and the child shares our
// memory with the threads that still run.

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

bool fd_onto(int fd, int target) {
  if (fd == target) {
    return ::fcntl(fd, F_SETFD, 0) == 0;
  }
  return ::dup2(fd, target) == target;
}

// A given descriptor, or the null device opened with `flags`.
bool stream_onto(int fd, int target, int flags) {
  return fd >= 0 ? fd_onto(fd, target) : null_device_onto(target, flags);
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

// Everything the child needs, prepared before the clone. The child runs in our memory until its
// exec, so it reports a failed start by writing `error` here.
struct ChildPlan {
  const char* program;
  char* const* argv;
  ChildStreams streams;
  pid_t parent;
  sigset_t empty_mask;
  std::atomic<int> error{0};
};

[[noreturn]] void fail_start(ChildPlan& plan) {
  plan.error.store(errno == 0 ? EIO : errno, std::memory_order_relaxed);
  ::_exit(127);
}

int become_program(void* argument) {
  ChildPlan& plan = *static_cast<ChildPlan*>(argument);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    fail_start(plan);
  }
  // Had the parent already died before the line above, no signal would ever come.
  if (::getppid() != plan.parent) {
    ::_exit(127);
  }
  if (::setpgid(0, 0) != 0) {
    fail_start(plan);
  }
  // A pipe end numbered 0 to 2 (our own streams were closed) would be overwritten by an
  // earlier dup2: lift every given descriptor above the standard ones first.
  int* given[] = {&plan.streams.stdin_fd, &plan.streams.stdout_fd, &plan.streams.stderr_fd};
  for (int* fd : given) {
    if (*fd >= 0 && *fd <= STDERR_FILENO) {
      *fd = ::fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      if (*fd < 0) {
        fail_start(plan);
      }
    }
  }
  if (!stream_onto(plan.streams.stdin_fd, STDIN_FILENO, O_RDONLY) ||
      !stream_onto(plan.streams.stdout_fd, STDOUT_FILENO, O_WRONLY) ||
      !stream_onto(plan.streams.stderr_fd, STDERR_FILENO, O_WRONLY)) {
    fail_start(plan);
  }
  if (plan.streams.working_folder != nullptr && ::chdir(plan.streams.working_folder) != 0) {
    fail_start(plan);
  }
  // Descriptors someone opened without close-on-exec (a listening socket, a lock file) must
  // not live on in the program. Older kernels refuse the call; then only close-on-exec holds.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  default_signal_handlers();
  ::sigprocmask(SIG_SETMASK, &plan.empty_mask, nullptr);
  ::execve(plan.program, plan.argv, environ);
  fail_start(plan);
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The child's own stack until its exec: it shares our memory, so not the calling thread's.
class ChildStack {
public:
  static constexpr std::size_t kBytes = 64 * 1024;
  ChildStack()
      : base_(::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {}
  ~ChildStack() {
    if (base_ != MAP_FAILED) {
      ::munmap(base_, kBytes);
    }
  }
  ChildStack(const ChildStack&) = delete;
  ChildStack& operator=(const ChildStack&) = delete;

  bool ok() const { return base_ != MAP_FAILED; }
  void* top() const { return static_cast<char*>(base_) + kBytes; } // stacks grow down here

private:
  void* base_;
};

} // namespace

int start_child(const char* program, char* const argv[], int stderr_fd, pid_t& pid) {
  return start_child(program, argv, ChildStreams{-1, -1, stderr_fd, nullptr}, pid);
}

int start_child(const char* program, char* const argv[], const ChildStreams& streams,
                pid_t& pid) {
  ChildStack stack;
  if (!stack.ok()) {
    return errno;
  }
  ChildPlan plan{program, argv, streams, ::getpid(), {}};
  sigemptyset(&plan.empty_mask);
  sigset_t all_signals;
  sigfillset(&all_signals);
  sigset_t previous_mask;
  // No signal is handled in the child until its handlers are back to their defaults.
  ::pthread_sigmask(SIG_SETMASK, &all_signals, &previous_mask);
  // As posix_spawn does: the child shares our memory and this thread waits until it has exec'd
  // or exited, so no page table is copied; a fork's cost grows with our heap (bench/
  // child_start_bench). The death signal is asked for in the child, which posix_spawn cannot do.
  const pid_t child = ::clone(become_program, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int clone_error = child < 0 ? errno : 0;
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  if (child < 0) {
    return clone_error;
  }
  if (const int error = plan.error.load(std::memory_order_relaxed); error != 0) {
    reap(child);
    return error;
  }
  pid = child;
  return 0;
}

} // namespace zorlan::core
