#include "core/program_runner.h"

#include "core/child_process.h"
#include "core/files.h"
#include "core/text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zorlan::core {
namespace {

using Steady = std::chrono::steady_clock;

class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

private:
  int fd_ = -1;
};

// What the reader thread hands back.
struct StderrCapture {
  std::string bytes;
  std::optional<std::string> read_error;
  bool panicked = false;
};

void drain(int fd, StderrCapture& capture) {
  try {
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        capture.bytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        return;
      } else if (errno != EINTR) {
        capture.read_error = os_error_text(errno);
        return;
      }
    }
  } catch (...) {
    capture.panicked = true;
  }
}

// Waits for the child, retrying interruptions; the raw wait status, or an errno value.
struct Reaped {
  std::optional<int> wait_status;
  int error = 0;
};

Reaped reap(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t rc = ::waitpid(pid, &status, 0);
    if (rc == pid) {
      return {status, 0};
    }
    if (rc < 0 && errno != EINTR) {
      return {std::nullopt, errno};
    }
  }
}

std::optional<ExitStatus> status_of(const Reaped& reaped) {
  if (!reaped.wait_status) {
    return std::nullopt;
  }
  return ExitStatus::from_wait_status(*reaped.wait_status);
}

std::string with_tail(std::string message, const std::string& stderr_bytes) {
  std::string tail = last_lines(stderr_bytes, kQuotedStderrLines);
  if (!tail.empty()) {
    message.append(": ").append(tail);
  }
  return message;
}

} // namespace

ExitStatus ExitStatus::from_wait_status(int wait_status) {
  if (WIFEXITED(wait_status)) {
    return {Kind::exited, WEXITSTATUS(wait_status)};
  }
  if (WIFSIGNALED(wait_status)) {
    return {Kind::signaled, WTERMSIG(wait_status)};
  }
  return {Kind::other, 0};
}

std::string ExitStatus::describe() const {
  switch (kind) {
  case Kind::exited:
    return fmt::format("exit code {}", number);
  case Kind::signaled:
    return fmt::format("killed by signal {}", number);
  case Kind::other:
    break;
  }
  return "abnormal termination";
}

std::string last_lines(std::string_view bytes, std::size_t count) {
  const std::string text = utf8_lossy(bytes);
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const std::size_t first = lines.size() > count ? lines.size() - count : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i != first) {
      out.push_back('\n');
    }
    out.append(lines[i]);
  }
  return out;
}

ProgramResult run_command_with_timeout(const ProgramCommand& command) {
  ProgramResult result;
  const Steady::time_point started = Steady::now();
  const auto finish = [&](ProgramFailure failure, std::string message) {
    result.failure = failure;
    result.message = std::move(message);
    result.elapsed = Steady::now() - started;
    return std::move(result);
  };

  int pipe_ends[2] = {-1, -1};
  // Close-on-exec, so a run started at the same time on another thread never inherits this
  // pipe and keeps its end open.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return finish(ProgramFailure::capture_failed, "failed to capture stderr");
  }
  Fd read_end(pipe_ends[0]);
  Fd write_end(pipe_ends[1]);

  std::vector<std::string> texts;
  texts.reserve(command.arguments.size() + 1);
  texts.push_back(command.program.native());
  texts.insert(texts.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (const int rc = start_child(texts.front().c_str(), argv.data(), write_end.get(), pid);
      rc != 0) {
    return finish(ProgramFailure::spawn_failed, "failed to start: " + os_error_text(rc));
  }
  // Only the child writes now: the reader sees end of file when the child's copy closes.
  write_end.reset();

  StderrCapture capture;
  std::thread reader;
  try {
    reader = std::thread([&capture, fd = read_end.get()] { drain(fd, capture); });
  } catch (const std::system_error& error) {
    ::kill(-pid, SIGKILL);
    result.exit_status = status_of(reap(pid));
    return finish(ProgramFailure::capture_failed,
                  fmt::format("failed to capture stderr: {}", error.what()));
  }
  // A reader that failed or panicked counts as empty standard error.
  const auto join_reader = [&] {
    reader.join();
    if (capture.panicked || capture.read_error) {
      capture.bytes.clear();
    }
    result.stderr_bytes = std::move(capture.bytes);
  };

  const Steady::time_point limit_started = Steady::now();
  for (;;) {
    int wait_status = 0;
    const pid_t rc = ::waitpid(pid, &wait_status, WNOHANG);
    if (rc == pid) {
      result.exit_status = ExitStatus::from_wait_status(wait_status);
      reader.join();
      if (capture.panicked) {
        return finish(ProgramFailure::stderr_failed, "stderr reader panicked");
      }
      if (capture.read_error) {
        return finish(ProgramFailure::stderr_failed,
                      "failed to read stderr: " + *capture.read_error);
      }
      result.stderr_bytes = std::move(capture.bytes);
      if (result.exit_status->success()) {
        return finish(ProgramFailure::none, {});
      }
      return finish(ProgramFailure::nonzero_exit,
                    fmt::format("{}: {}", result.exit_status->describe(),
                                last_lines(result.stderr_bytes, kQuotedStderrLines)));
    }
    if (rc < 0 && errno != EINTR) {
      const std::string query_error = os_error_text(errno);
      ::kill(-pid, SIGKILL);
      result.exit_status = status_of(reap(pid));
      join_reader();
      return finish(ProgramFailure::wait_failed,
                    "failed while waiting for process: " + query_error);
    }

    const Steady::duration waited = Steady::now() - limit_started;
    if (waited >= command.time_limit) {
      result.killed_after = waited;
      const int kill_error = ::kill(-pid, SIGKILL) == 0 ? 0 : errno;
      const Reaped reaped = reap(pid);
      result.exit_status = status_of(reaped);
      join_reader();
      std::string message = fmt::format("timed out after {} ms", command.time_limit.count());
      if (!reaped.wait_status) {
        message += "; failed to reap process: " + os_error_text(reaped.error);
      } else if (kill_error != 0) {
        message += "; process had already exited: " + os_error_text(kill_error);
      }
      // What the program said last is the best hint at why it hung.
      return finish(ProgramFailure::timed_out, with_tail(std::move(message), result.stderr_bytes));
    }
    std::this_thread::sleep_for(
        std::min<Steady::duration>(kProgramPollInterval, command.time_limit - waited));
  }
}

} // namespace zorlan::core
