#include "platform/xdg_open.h"

#include "core/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zorlan::platform {
namespace {

// xdg-open's own exit codes: 3 "a required tool could not be found", 4 "the action failed".
constexpr int kNoMethod = 3;
constexpr int kActionFailed = 4;
// What the waiter reports when the program could not be run at all.
constexpr int kNotRun = 127;

// The program's path: as given when it names one, else found on PATH. Empty when not found.
std::string program_path(std::string_view program) {
  if (program.find('/') != std::string_view::npos) {
    return std::string(program);
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path == nullptr ? "/usr/bin:/bin" : path;
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) {
      continue;
    }
    std::string candidate = fmt::format("{}/{}", folder, program);
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

// In the forked waiter: runs the program with the null device for its streams, waits for it
// and writes its exit code (kNotRun when it did not run) to `report`. Only calls that are
// safe after a fork in a threaded process.
[[noreturn]] void run_and_report(const char* program, char* const argv[], int report) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execv(program, argv);
    ::_exit(kNotRun);
  }
  unsigned char code = kNotRun;
  if (child > 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    code = WIFEXITED(status) ? static_cast<unsigned char>(WEXITSTATUS(status)) : 128;
  }
  (void)!::write(report, &code, 1);
  ::_exit(0);
}

} // namespace

core::Status xdg_open(std::string_view url, std::chrono::milliseconds wait,
                      std::string_view program) {
  std::string path = program_path(program);
  if (path.empty()) {
    return core::err(fmt::format("failed to start {}: not found", program));
  }
  std::string argument(url);
  char* argv[] = {path.data(), argument.data(), nullptr};
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return core::err(fmt::format("failed to start {}: {}", program, core::os_error_text(errno)));
  }
  // Forked twice: the waiter leaves our process tree, so an application that keeps running
  // after we quit is not ours to end, and nothing is left for us to reap.
  const pid_t first = ::fork();
  if (first < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return core::err(fmt::format("failed to start {}: {}", program, core::os_error_text(error)));
  }
  if (first == 0) {
    ::setsid();
    if (::fork() != 0) {
      ::_exit(0);
    }
    ::close(report[0]);
    run_and_report(path.c_str(), argv, report[1]);
  }
  ::close(report[1]);
  while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
  pollfd ready{report[0], POLLIN, 0};
  int polled = 0;
  do {
    polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
  } while (polled < 0 && errno == EINTR);
  unsigned char code = 0;
  const bool ended = polled == 1 && ::read(report[0], &code, 1) == 1;
  ::close(report[0]);
  if (!ended) {
    // Still running: an application has the URL.
    return {};
  }
  if (code == kNotRun) {
    return core::err(fmt::format("failed to start {}", program));
  }
  if (code == kNoMethod || code == kActionFailed) {
    return core::err(std::string(kNoApplicationText));
  }
  if (code != 0) {
    return core::err(fmt::format("{} failed with exit code {}", program, code));
  }
  return {};
}

} // namespace zorlan::platform
