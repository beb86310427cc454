/*
 * Starts a program, feeds it the input, reads its output to the end and then collects its exit
 * status. Two pipes carry the data, and the parent closes the child's ends right after the start,
 * since its own copy of the output's write end would keep the read from ending.
 */
#include "support/run_tool.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorlan::test {

ToolRun run_tool(const std::vector<std::string>& argv, const std::optional<std::string>& input,
                 bool capture) {
  ToolRun run;
  int out[2];
  int in[2];
  // Close-on-exec keeps the spare ends out of the tool; the copies dup2 makes on 0 and 1 stay
  // open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    // The pipe then has no writer once the tool runs, so the read below ends even if a process
    // stays behind.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  for (const auto& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (started == 0 && input) {
    std::size_t written = 0;
    while (written < input->size()) {
      const ssize_t n = ::write(in[1], input->data() + written, input->size() - written);
      if (n <= 0) {
        break;
      }
      written += static_cast<std::size_t>(n);
    }
  }
  ::close(in[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      run.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(out[0]);
  if (started != 0) {
    return run;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool ended by a signal gives -1, like one that never started.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

} // namespace zorlan::test
