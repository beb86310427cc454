// Stands in for the application in the child-death test: runs the program runner on
// `sleep 60` on a worker thread, as the keying pool does, and prints the sleep's pid on standard
// output. The test then kills this process and watches whether the sleep goes with it.
#include "core/program_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The parent pid in /proc/<pid>/stat, after the command name (which may hold spaces and ')').
std::optional<pid_t> parent_of(const fs::path& stat_file) {
  std::ifstream in(stat_file);
  std::string line;
  if (!std::getline(in, line)) {
    return std::nullopt;
  }
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(line.substr(name_end + 1));
  char state = 0;
  pid_t parent = 0;
  if (!(fields >> state >> parent)) {
    return std::nullopt;
  }
  return parent;
}

// The runner names no pid, so the child is found as the one process whose parent we are.
std::optional<pid_t> find_child() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    if (parent_of(entry.path() / "stat") == ::getpid()) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return std::nullopt;
}

} // namespace

int main() {
  std::thread runner([] {
    const zorlan::core::ProgramResult result =
        zorlan::core::run_command_with_timeout({"/bin/sleep", {"60"}, 120s});
    std::fprintf(stderr, "the runner returned early: %s\n", result.message.c_str());
    std::_Exit(3);
  });
  runner.detach();
  // The child appears within microseconds; the deadline only ends a broken start.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<pid_t> child = find_child()) {
      std::printf("%d\n", static_cast<int>(*child));
      std::fflush(stdout);
      for (;;) {
        ::pause(); // until the test kills us
      }
    }
    std::this_thread::sleep_for(1ms);
  }
  std::fprintf(stderr, "no child appeared\n");
  return 2;
}
