/*
 * Builds a null-terminated argument list and passes it to posix_spawn, without waiting for the
 * child.
 */
#include "shell/relaunch.h"

#include "core/files.h"
#include "core/log.h"

#include <fmt/format.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

namespace zorlan::shell {

void start_relaunched(const std::string& executable, int argc, char** argv) {
  // The argument list needs mutable char pointers, so its first entry points into this local copy,
  // which lives through the spawn.
  std::string program = executable;
  std::vector<char*> spawn_args{program.data()};
  spawn_args.insert(spawn_args.end(), argv + 1, argv + argc);
  spawn_args.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns the error number itself instead of setting errno.
  if (const int failed =
          ::posix_spawn(&child, program.c_str(), nullptr, nullptr, spawn_args.data(), environ);
      failed != 0) {
    core::log_line("restart",
                   fmt::format("failed to start {}: {}", program, core::os_error_text(failed)));
  }
}

} // namespace zorlan::shell
