#pragma once

// Runs an external program to its end under a time limit: no shell, standard error collected by a
// reader thread of its own; standard input and output are the null device unless the command
// gives input bytes (written by a thread of its own) or asks for standard output (a second
// reader).
// Blocks the calling thread for the whole run, so call it only from the blocking pool. The
// program dies with the application (core/child_process.h); the calling thread starts it and
// waits for it to its end, so the thread never ends before the program does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::core {

inline constexpr std::chrono::milliseconds kProgramTimeLimit{120'000};
// How often the runner asks whether the child has exited; bounds the latency after its exit.
inline constexpr std::chrono::milliseconds kProgramPollInterval{10};
inline constexpr std::size_t kQuotedStderrLines = 8;

struct ProgramCommand {
  std::filesystem::path program; // run as it is, never looked up on PATH
  std::vector<std::string> arguments;
  std::chrono::milliseconds time_limit = kProgramTimeLimit;
  // Written to a pipe on the program's standard input, which is then closed (empty bytes close
  // it at once); absent: the null device.
  std::optional<std::string> standard_input = std::nullopt;
  bool capture_stdout = false; // else the null device
  std::optional<std::filesystem::path> working_folder = std::nullopt; // absent: ours
  // Bytes of each stream kept; the rest is still read, so the program never blocks on a pipe.
  std::size_t stdout_keep = SIZE_MAX;
  std::size_t stderr_keep = SIZE_MAX;
  // After the program ends (or is killed), how long the readers may wait for the end of the
  // pipes, which a background process it left may hold; then what was read is used. Absent: no
  // bound.
  std::optional<std::chrono::milliseconds> drain_limit = std::nullopt;
};

struct ExitStatus {
  enum class Kind : std::uint8_t { exited, signaled, other };
  Kind kind = Kind::other;
  int number = 0; // the exit code or the signal

  static ExitStatus from_wait_status(int wait_status);
  bool success() const { return kind == Kind::exited && number == 0; }
  // "exit code {}", "killed by signal {}" or "abnormal termination".
  std::string describe() const;
};

enum class ProgramFailure : std::uint8_t {
  none,
  spawn_failed,   // the program could not be started
  capture_failed, // its standard error could not be collected
  stderr_failed,  // it ended, but reading its standard error failed
  wait_failed,    // asking whether it had ended failed
  timed_out,      // killed at the time limit
  nonzero_exit,   // ended with anything but exit code 0
  cancelled,      // killed because the thread's work was cancelled (core/cancellation.h)
};

struct ProgramResult {
  ProgramFailure failure = ProgramFailure::none;
  // Empty on success. "failed to start: {}", "failed to capture stderr", "stderr reader
  // panicked", "failed to read stderr: {}", "failed while waiting for process: {}",
  // "timed out after {} ms{}" (followed by ": " and the last lines of standard error when it
  // has any), "cancelled" or "{exit status}: {last lines}".
  std::string message;
  std::optional<ExitStatus> exit_status;
  // From just before the start to the end of the run (the reader joined).
  std::chrono::nanoseconds elapsed{0};
  // On a time-out: how long after the time limit's start the child was killed.
  std::optional<std::chrono::nanoseconds> killed_after;
  std::string stderr_bytes;
  std::string stdout_bytes;  // with `capture_stdout`
  bool stdout_cut = false;   // bytes past `stdout_keep` were dropped
  bool stderr_cut = false;
  int error_number = 0;      // of a failed start or status query

  bool ok() const { return failure == ProgramFailure::none; }
};

ProgramResult run_command_with_timeout(const ProgramCommand& command);

// The last `count` lines of `bytes` decoded as UTF-8 (invalid sequences as U+FFFD), split at
// line feeds with a carriage return before a line feed removed, joined with line feeds. A final
// line feed does not start an extra empty line.
std::string last_lines(std::string_view bytes, std::size_t count);

} // namespace zorlan::core
