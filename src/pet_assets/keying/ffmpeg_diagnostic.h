#pragma once

// What the interface learns about a failed ffmpeg run besides the error sentence: how it ended,
// how long it ran, how far it got and what kind of trouble its standard error reported.

#include "core/program_runner.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::core::json {
class Writer;
}

namespace zorlan::pet_assets::video_key {

enum class FfmpegExitReason : std::uint8_t {
  not_found,
  spawn_failed,
  capture_failed,
  stderr_failed,
  wait_failed,
  timed_out,
  nonzero_exit,
};

std::string_view exit_reason_text(FfmpegExitReason reason);

// Every integer stays exactly representable in a JavaScript number.
inline constexpr std::uint64_t kLargestSafeInteger = 9'007'199'254'740'991ULL;
inline constexpr std::size_t kExaminedStderrBytes = 32'768;

struct FfmpegFailureDiagnostic {
  FfmpegExitReason exit_reason = FfmpegExitReason::not_found;
  std::optional<std::int32_t> exit_code;
  std::uint64_t elapsed_ms = 0;
  std::optional<std::uint64_t> last_frame;
  std::optional<std::uint64_t> last_media_time_ms;
  std::optional<double> last_speed;
  std::optional<std::string> stderr_category;

  // Never fails; only the last kExaminedStderrBytes of `stderr_bytes` are examined.
  static FfmpegFailureDiagnostic capture(FfmpegExitReason reason,
                                         const std::optional<core::ExitStatus>& status,
                                         std::chrono::nanoseconds elapsed,
                                         std::string_view stderr_bytes);

  bool operator==(const FfmpegFailureDiagnostic&) const = default;
};

// The text after the first `key` in `line`, up to the next white space; nothing when the key
// is absent or only white space follows it.
std::optional<std::string_view> stat(std::string_view line, std::string_view key);

// The snake_case object with its seven keys in order, absent values as null.
void write_json(core::json::Writer& writer, const FfmpegFailureDiagnostic& diagnostic);

} // namespace zorlan::pet_assets::video_key
