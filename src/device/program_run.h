#pragma once

// The one way the device tools start a system program: directly (no shell of our own), under a
// time limit in whole seconds, with both outputs collected, decoded and capped, and failures
// answered as DeviceFsError records. Blocks its thread for the whole run: the blocking pool only.

#include "device/confinement.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::device {

inline constexpr std::size_t kStdoutCap = 200'000;
inline constexpr std::size_t kStderrCap = 50'000;
// Callers that parse JSON take a larger answer whole, so a legal large one is not cut into
// something that no longer parses.
inline constexpr std::size_t kJsonStdoutCap = 16 * 1024 * 1024;
// A line feed, U+2026 and "[truncated]": 15 bytes.
inline constexpr std::string_view kTruncationMarker = "\n\xE2\x80\xA6[truncated]";
// How long the outputs may stay open after the program ended, held by a process it left behind.
inline constexpr std::chrono::milliseconds kOutputDrainLimit{2000};

struct RunOutput {
  std::string stdout_text;
  std::string stderr_text;
  std::int32_t exit_code = 0; // -1 when a signal ended the program
  bool success = false;
  std::uint64_t duration_ms = 0;
  bool truncated = false;        // either output was cut
  bool stdout_truncated = false; // standard output was cut (not written to JSON)

  // {stdout, stderr, exitCode, success, durationMs, truncated}, in that order.
  std::string to_json() const;
};

struct RunRequest {
  std::string program; // an absolute path
  std::vector<std::string> arguments;
  std::optional<std::filesystem::path> working_folder;
  std::uint64_t timeout_secs = 60; // 0 counts as 1
  std::optional<std::string> standard_input;
  std::size_t stdout_cap = kStdoutCap;
};

FsResult<RunOutput> run_capture(const RunRequest& request);

// Standard output of a program that succeeded or printed something there (capped at
// `stdout_cap`); else "internal" "{program} exited {code}: {first 400 characters of stderr}".
struct FixedOutput {
  std::string text;
  bool truncated = false; // cut at the cap, the marker appended
};
FsResult<FixedOutput> run_fixed(const std::vector<std::string>& argv, std::uint64_t timeout_secs,
                                std::size_t stdout_cap);

// `text` with the home folder ($HOME, else $USERPROFILE) written "~" wherever it is a whole path
// component: followed by "/", the end, or a character that cannot continue a file name.
void scrub_home(std::string& text);

// `text` cut at the largest character boundary at or below `cap` bytes, with the marker; whether
// it was cut.
bool cap_text(std::string& text, std::size_t cap);

} // namespace zorlan::device
