#include "core/child_process.h"
#include "core/program_runner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorlan::core {
namespace {

using namespace std::chrono_literals;

class OwnedFd {
public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// Starts the stand-in application and reads the pid of the sleep it runs; nothing when it
// failed (it then exits, and its output ends).
std::optional<pid_t> start_stand_in(pid_t& stand_in) {
  int out[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  OwnedFd read_end(out[0]);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char program[] = PROGRAM_RUNNER_PARENT;
  char* argv[] = {program, nullptr};
  const int rc = ::posix_spawn(&stand_in, program, &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    return std::nullopt;
  }
  std::string line;
  char c = 0;
  while (::read(read_end.get(), &c, 1) == 1 && c != '\n') {
    line.push_back(c);
  }
  if (line.empty()) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(line));
}

TEST(ChildProcess, ARunProgramDiesWhenTheApplicationIsKilled) {
  pid_t stand_in = -1;
  const std::optional<pid_t> sleep_pid = start_stand_in(stand_in);
  ASSERT_TRUE(sleep_pid.has_value()) << "the stand-in application reported no child";
  // Opened before the kill, so the pid cannot be reused under us; readable once the sleep has
  // ended, whether a zombie waits for its new parent or it is gone already. (The C library
  // here declares the pidfd calls without C linkage, hence the raw system calls.)
  const OwnedFd sleep_fd(static_cast<int>(::syscall(SYS_pidfd_open, *sleep_pid, 0)));
  ASSERT_GE(sleep_fd.get(), 0) << "pidfd_open: " << errno;

  ASSERT_EQ(::kill(stand_in, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(stand_in, &status, 0), stand_in);
  ASSERT_TRUE(WIFSIGNALED(status));

  pollfd ended = {sleep_fd.get(), POLLIN, 0};
  const int ready = ::poll(&ended, 1, 2000);
  EXPECT_EQ(ready, 1) << "the sleep outlived its parent by two seconds";
  if (ready != 1) {
    ::syscall(SYS_pidfd_send_signal, sleep_fd.get(), SIGKILL, nullptr, 0);
  }
}

TEST(ChildProcess, DescriptorsLeftOpenAcrossExecDoNotReachTheProgram) {
  // Without close-on-exec, as a library might leave a listening socket; numbered far above what
  // the shell opens for itself.
  const OwnedFd opened(::open("/dev/null", O_RDONLY));
  ASSERT_GE(opened.get(), 0);
  const OwnedFd leaked(::fcntl(opened.get(), F_DUPFD, 200));
  ASSERT_GE(leaked.get(), 200);
  const std::string probe = "/proc/$$/fd/" + std::to_string(leaked.get());
  const ProgramResult result = run_command_with_timeout(
      {"/bin/sh",
       {"-c", "if [ -e " + probe + " ]; then echo open; else echo closed; fi >&2"},
       20s});
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.stderr_bytes, "closed\n");
}

} // namespace
} // namespace zorlan::core
