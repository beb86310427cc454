/*
 * Turns the end of an ffmpeg run into a small record and writes that record as JSON. capture takes
 * the tail of standard error, sorts it into a category, then finds the last progress line and
 * reads frame, time and speed from it through stat and the strict parsers. A value that does not
 * parse is left absent without disturbing the others, so a partly readable line still gives a
 * partial record.
 */
#include "pet_assets/keying/ffmpeg_diagnostic.h"

#include "core/json_writer.h"
#include "core/text.h"
#include "core/utf8_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace zorlan::pet_assets::video_key {
namespace {

// An optional single "+", then ASCII digits only, within 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // Only one sign is dropped, so "++5" still fails the digit check below.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  // from_chars reports a value beyond 64 bits as an error, so an overflowing number gives nothing
  // instead of a wrapped one.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> parse_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars takes a leading minus itself, so without this check "+-1" would be read as -1.
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  if (text.empty()) {
    return std::nullopt;
  }
  double value = 0;
  // from_chars also accepts "inf" and "nan", so the callers test isfinite themselves. Text left
  // over after the number, as in "1.5abc", refuses the whole value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Reads hours, minutes and fractional seconds: "00:01:02.50" is (0 + 60 + 2.5) * 1000 = 62500.
// Text without exactly two colons, such as "N/A", gives nothing. Hours have no bound of their own,
// only the one on the total.
std::optional<std::uint64_t> media_time_ms(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) {
      break;
    }
    start = colon + 1;
  }
  if (parts.size() != 3) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> hours = parse_unsigned(parts[0]);
  const std::optional<std::uint64_t> minutes = parse_unsigned(parts[1]);
  const std::optional<double> seconds = parse_float(parts[2]);
  if (!hours || !minutes || *minutes > 59 || !seconds || !std::isfinite(*seconds) || *seconds < 0 ||
      *seconds >= 60) {
    return std::nullopt;
  }
  const double ms = std::round(
      (static_cast<double>(*hours) * 3600.0 + static_cast<double>(*minutes) * 60.0 + *seconds) *
      1000.0);
  // Compared while still a double, because converting a double that the integer type cannot hold
  // is undefined behaviour.
  if (ms > static_cast<double>(kLargestSafeInteger)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(ms);
}

std::optional<double> speed(std::string_view text) {
  // "1.5x" gives 1.5, while "N/A" lacks the ending and gives nothing.
  if (text.empty() || text.back() != 'x') {
    return std::nullopt;
  }
  const std::optional<double> value = parse_float(text.substr(0, text.size() - 1));
  if (!value || !std::isfinite(*value) || *value < 0) {
    return std::nullopt;
  }
  return value;
}

// ffmpeg rewrites its progress line in place with carriage returns; the last one counts.
std::optional<std::string_view> last_progress_line(std::string_view tail) {
  // Walks backwards one piece at a time. Each round moves end to the separator just found and the
  // next search starts before it, so the loop must finish. The result is a view into `tail` and is
  // valid only as long as that text.
  std::size_t end = tail.size();
  for (;;) {
    // With end at 0, end - 1 would wrap to the largest index and search the whole text again.
    const std::size_t cut = end == 0 ? std::string_view::npos : tail.find_last_of("\r\n", end - 1);
    const std::size_t begin = cut == std::string_view::npos ? 0 : cut + 1;
    const std::string_view piece = core::trim_white_space(tail.substr(begin, end - begin));
    if (piece.size() >= 6 && piece.starts_with("frame=")) {
      return piece;
    }
    if (cut == std::string_view::npos) {
      return std::nullopt;
    }
    end = cut;
  }
}

// Blank text has no category; text that matches no phrase is "other". The rules are tried in table
// order, so when several phrases occur the earlier rule wins, wherever its phrase stands in the
// text. Phrases must be written in lower case, because they are compared with lowercased text.
std::optional<std::string> category(std::string_view tail) {
  const std::string lower = core::ascii_lowercase(tail);
  if (core::trim_white_space(lower).empty()) {
    return std::nullopt;
  }
  static constexpr std::pair<std::string_view, std::string_view> kRules[] = {
      {"permission denied", "permission_denied"},
      {"no space left on device", "disk_full"},
      {"cannot allocate memory", "out_of_memory"},
      {"out of memory", "out_of_memory"},
      {"invalid data found when processing input", "invalid_input"},
      {"unknown encoder", "codec_unavailable"},
      {"decoder not found", "codec_unavailable"},
  };
  for (const auto& [phrase, name] : kRules) {
    if (lower.find(phrase) != std::string::npos) {
      return std::string(name);
    }
  }
  return "other";
}

} // namespace

std::string_view exit_reason_text(FfmpegExitReason reason) {
  switch (reason) {
  case FfmpegExitReason::not_found:
    return "not_found";
  case FfmpegExitReason::spawn_failed:
    return "spawn_failed";
  case FfmpegExitReason::capture_failed:
    return "capture_failed";
  case FfmpegExitReason::stderr_failed:
    return "stderr_failed";
  case FfmpegExitReason::wait_failed:
    return "wait_failed";
  case FfmpegExitReason::timed_out:
    return "timed_out";
  // Leaves the switch for the shared return, which also answers a value outside the enumerators.
  case FfmpegExitReason::nonzero_exit:
    break;
  }
  return "nonzero_exit";
}

// For "frame=  120 fps=30" and the key "frame=", the first loop skips the padding and the second
// stops at the next space, giving "120". Both step by whole decoded characters, so white space of
// more than one byte is recognised too. The result points into `line`.
std::optional<std::string_view> stat(std::string_view line, std::string_view key) {
  const std::size_t found = line.find(key);
  if (found == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t i = found + key.size();
  while (i < line.size()) {
    const auto [c, length] = core::utf8::scalar_at(line, i);
    if (!core::is_white_space(c)) {
      break;
    }
    i += length;
  }
  const std::size_t begin = i;
  while (i < line.size()) {
    const auto [c, length] = core::utf8::scalar_at(line, i);
    if (core::is_white_space(c)) {
      break;
    }
    i += length;
  }
  if (i == begin) {
    return std::nullopt;
  }
  return line.substr(begin, i - begin);
}

FfmpegFailureDiagnostic
FfmpegFailureDiagnostic::capture(FfmpegExitReason reason,
                                 const std::optional<core::ExitStatus>& status,
                                 std::chrono::nanoseconds elapsed, std::string_view stderr_bytes) {
  FfmpegFailureDiagnostic d;
  d.exit_reason = reason;
  // A process that ended in some other way than exiting has no exit code, so the field stays
  // absent.
  if (status && status->kind == core::ExitStatus::Kind::exited) {
    d.exit_code = status->number;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // A negative duration is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned number.
  d.elapsed_ms = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0)),
                                         kLargestSafeInteger);

  const std::size_t examined = std::min(stderr_bytes.size(), kExaminedStderrBytes);
  // The cut can fall inside a multi-byte character, so the conversion to valid UTF-8 comes after
  // it. `tail` has to stay alive while the progress views below are in use.
  const std::string tail = core::utf8_lossy(stderr_bytes.substr(stderr_bytes.size() - examined));
  d.stderr_category = category(tail);
  if (const std::optional<std::string_view> progress = last_progress_line(tail)) {
    if (const auto frame = stat(*progress, "frame=")) {
      const std::optional<std::uint64_t> value = parse_unsigned(*frame);
      // A frame number above the limit is dropped, whereas the elapsed time above is clamped to
      // it.
      if (value && *value <= kLargestSafeInteger) {
        d.last_frame = value;
      }
    }
    if (const auto time = stat(*progress, "time=")) {
      d.last_media_time_ms = media_time_ms(*time);
    }
    if (const auto value = stat(*progress, "speed=")) {
      d.last_speed = speed(*value);
    }
  }
  return d;
}

void write_json(core::json::Writer& writer, const FfmpegFailureDiagnostic& d) {
  const auto optional_unsigned = [&](const std::optional<std::uint64_t>& value) {
    value ? writer.unsigned_integer(*value) : writer.null();
  };
  // The order of these calls is the order of the keys in the output.
  writer.begin_object();
  writer.key("exit_reason");
  writer.string(exit_reason_text(d.exit_reason));
  writer.key("exit_code");
  d.exit_code ? writer.integer(*d.exit_code) : writer.null();
  writer.key("elapsed_ms");
  writer.unsigned_integer(d.elapsed_ms);
  writer.key("last_frame");
  optional_unsigned(d.last_frame);
  writer.key("last_media_time_ms");
  optional_unsigned(d.last_media_time_ms);
  writer.key("last_speed");
  d.last_speed ? writer.floating(*d.last_speed) : writer.null();
  writer.key("stderr_category");
  writer.optional_string(d.stderr_category ? &*d.stderr_category : nullptr);
  writer.end_object();
}

} // namespace zorlan::pet_assets::video_key
