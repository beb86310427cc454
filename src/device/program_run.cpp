/*
 * Runs a program under a time limit and returns its output as decoded text of bounded size.
 * run_capture does the work and treats an exit, zero or not, as a result; failing to start, wait,
 * capture or finish in time is an error. run_fixed wraps it for callers who want standard output
 * alone. scrub_home stands apart and shortens the home folder in a text to a tilde.
 */
#include "device/program_run.h"

#include "core/files.h"
#include "core/json_writer.h"
#include "core/program_runner.h"
#include "core/text.h"
#include "core/utf8_text.h"
#include "device/display_path.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>

namespace zorlan::device {
namespace {

using namespace std::chrono_literals;

// Read past the cap by a few bytes: decoding the kept prefix then agrees with decoding the whole
// stream beyond the cap (only a sequence cut at the very end can decode differently).
constexpr std::size_t kDecodeSlack = 8;

// Longer than any limit a caller passes (600 s at most), short enough not to overflow.
constexpr std::uint64_t kLongestTimeoutSecs = 365ULL * 24 * 3600;

constexpr std::size_t kStderrExcerptChars = 400;

// A byte that cannot continue a file name in the texts programs print: home is whole there.
bool ends_component(char c) {
  switch (c) {
  case '/':
  case ' ':
  case '\t':
  case '\n':
  case '\r':
  case '\v':
  case '\f':
  case '"':
  case '\'':
  case '`':
  case ':':
  case ';':
  case ',':
  case ')':
  case ']':
  case '}':
  case '>':
  case '|':
    return true;
  default:
    return false;
  }
}

// Decoded (U+FFFD for bad bytes) and capped; whether anything was cut.
bool decode_and_cap(std::string& bytes, bool dropped, std::size_t cap) {
  // Decoding can lengthen the text, as a lone bad byte becomes the three bytes of U+FFFD, so the
  // cap is applied after it.
  bytes = core::utf8_lossy(bytes);
  const bool cut = cap_text(bytes, cap);
  return cut || dropped;
}

} // namespace

// The marker is added after the cut, so the result can be longer than cap.
bool cap_text(std::string& text, std::size_t cap) {
  if (text.size() <= cap) {
    return false;
  }
  std::size_t end = cap;
  // Steps back to the start of a character: with cap 5 and "abcdé", byte 5 is the second half of
  // é, so end becomes 4 and é is left out whole.
  while (end > 0 && core::utf8::continues(text[end])) {
    --end;
  }
  text.resize(end);
  text.append(kTruncationMarker);
  return true;
}

std::string RunOutput::to_json() const {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("stdout");
  w.string(stdout_text);
  w.key("stderr");
  w.string(stderr_text);
  w.key("exitCode");
  w.integer(exit_code);
  w.key("success");
  w.boolean(success);
  w.key("durationMs");
  w.unsigned_integer(duration_ms);
  w.key("truncated");
  w.boolean(truncated);
  w.end_object();
  return out;
}

FsResult<RunOutput> run_capture(const RunRequest& request) {
  if (request.working_folder) {
    struct stat info = {};
    // Checked up front because a missing folder could otherwise surface as ENOENT when the program
    // starts, which below is taken to mean that the program is missing.
    if (::stat(request.working_folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return core::err_with(
          DeviceFsError{codes::kNotFound, fmt::format("no such file or directory: {}",
                                                      request.working_folder->native())});
    }
  }
  // 0 is raised to 1 s, and the timeout message names the clamped number, not the requested one.
  const std::uint64_t seconds =
      std::clamp<std::uint64_t>(request.timeout_secs, 1, kLongestTimeoutSecs);
  core::ProgramCommand command;
  command.program = request.program;
  command.arguments = request.arguments;
  command.time_limit = std::chrono::seconds(seconds);
  command.standard_input = request.standard_input;
  command.capture_stdout = true;
  command.working_folder = request.working_folder;
  command.stdout_keep = request.stdout_cap + kDecodeSlack;
  command.stderr_keep = kStderrCap + kDecodeSlack;
  command.drain_limit = kOutputDrainLimit;
  core::ProgramResult result = core::run_command_with_timeout(command);

  switch (result.failure) {
  case core::ProgramFailure::none:
  // A nonzero exit is still an answer; the caller sees it in exit_code and success.
  case core::ProgramFailure::nonzero_exit:
    break;
  case core::ProgramFailure::spawn_failed:
    if (result.error_number == ENOENT) {
      return core::err_with(DeviceFsError{
          codes::kUnsupported, fmt::format("{} not available on this device", request.program)});
    }
    return core::err_with(DeviceFsError::internal(core::os_error_text(result.error_number)));
  case core::ProgramFailure::wait_failed:
    return core::err_with(DeviceFsError::internal(core::os_error_text(result.error_number)));
  case core::ProgramFailure::timed_out:
    return core::err_with(DeviceFsError{
        codes::kTimeout, fmt::format("{} exceeded {}s", request.program, seconds)});
  case core::ProgramFailure::cancelled:
    // The invocation's time ran out, or the application is quitting.
    return core::err_with(DeviceFsError{
        codes::kTimeout, fmt::format("{} was stopped before its end", request.program)});
  case core::ProgramFailure::capture_failed:
  case core::ProgramFailure::stderr_failed:
    return core::err_with(DeviceFsError::internal(result.message));
  }

  RunOutput output;
  output.stdout_truncated =
      decode_and_cap(result.stdout_bytes, result.stdout_cut, request.stdout_cap);
  const bool stderr_truncated = decode_and_cap(result.stderr_bytes, result.stderr_cut, kStderrCap);
  output.stdout_text = std::move(result.stdout_bytes);
  output.stderr_text = std::move(result.stderr_bytes);
  output.truncated = output.stdout_truncated || stderr_truncated;
  const bool exited =
      result.exit_status && result.exit_status->kind == core::ExitStatus::Kind::exited;
  // Without a normal exit, as after a signal, there is no code to give: -1, and success is false.
  output.exit_code = exited ? result.exit_status->number : -1;
  output.success = exited && result.exit_status->number == 0;
  output.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(result.elapsed).count());
  return output;
}

FsResult<FixedOutput> run_fixed(const std::vector<std::string>& argv, std::uint64_t timeout_secs,
                                std::size_t stdout_cap) {
  if (argv.empty()) {
    return core::err_with(DeviceFsError::internal("no program to run"));
  }
  RunRequest request;
  request.program = argv.front();
  // begin() + 1 is valid only because an empty argv was refused above.
  request.arguments.assign(argv.begin() + 1, argv.end());
  request.timeout_secs = timeout_secs;
  request.stdout_cap = stdout_cap;
  auto output = run_capture(request);
  if (!output) {
    return core::err_with(std::move(output.error()));
  }
  // A failed exit that left more than white space on standard output still counts as output, so a
  // program can report its own error there. FixedOutput carries no exit code, so the caller cannot
  // tell the two apart by it.
  if (output->success || !core::trim_white_space(output->stdout_text).empty()) {
    return FixedOutput{std::move(output->stdout_text), output->stdout_truncated};
  }
  // The excerpt only views output's text, so output has to stay alive until the message is
  // formatted.
  const std::string_view excerpt =
      core::utf8::first_chars(core::trim_white_space(output->stderr_text), kStderrExcerptChars);
  return core::err_with(DeviceFsError::internal(
      fmt::format("{} exited {}: {}", request.program, output->exit_code, excerpt)));
}

void scrub_home(std::string& text) {
  const auto raw = home_folder();
  if (!raw) {
    return;
  }
  // Decoded the same way as captured output, so a home folder with bad bytes in its name can still
  // match there.
  std::string home = core::utf8_lossy(raw->native());
  // Without its closing slash, /home/u/ also matches a text that ends in /home/u, and the slash
  // after a match stays in the text.
  while (home.size() > 1 && home.back() == '/') {
    home.pop_back();
  }
  if (home.empty()) {
    return;
  }
  std::string out;
  std::size_t from = 0;
  // With home /home/u, "/home/u/a /home/u2" becomes "~/a /home/u2". from marks the end of what has
  // been copied or replaced; a refused match only moves at, so its text is copied later.
  for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at)) {
    const std::size_t after = at + home.size();
    if (after == text.size() || ends_component(text[after])) {
      out.append(text, from, at - from).append("~");
      from = after;
      at = after;
    } else {
      ++at;
    }
  }
  // from moves only on a replacement, and then past at least one byte, so 0 means that nothing
  // matched and the text stays untouched.
  if (from == 0) {
    return;
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

} // namespace zorlan::device
