// A device write killed at any point leaves nothing but whole files in the user's folder: the
// new content has no name until it is complete.

#include "device/unique_fd.h"
#include "support/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

// Starts the writer on `folder`, waits until it has begun its `changes`-th change, and kills it.
void kill_during_change(const fs::path& folder, int changes) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  const std::string program = ZORLAN_DEVICE_TEST_CHILD;
  std::vector<std::string> args{program, "write", folder.string()};
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  int seen = 0;
  char line[3];
  while (seen < changes && ::read(read_end.get(), line, sizeof line) == 3) {
    ++seen;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(seen, changes);
}

TEST(KilledWrite, LeavesNoTemporaryInTheGrantedFolder) {
  test::TempDir dir;
  const fs::path folder = fs::canonical(dir.path());
  for (int round = 0; round < 24; ++round) {
    // 1 to 6 changes begun: each kind of change (replace, new file, copy) is cut eight times.
    kill_during_change(folder, 1 + round % 6);
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      ASSERT_TRUE(name == "target.bin" || name == "copy.bin" ||
                  (name.starts_with("new-") && name.ends_with(".bin")))
          << name << " after round " << round;
      // Whatever has a name is whole.
      EXPECT_EQ(fs::file_size(entry.path()), std::uintmax_t{4} << 20) << name;
      if (name.starts_with("new-")) {
        fs::remove(entry.path()); // so that the next round makes it new again
      }
    }
  }
}

} // namespace
} // namespace zorlan::device
