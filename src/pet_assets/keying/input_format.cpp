/*
 * Picks the ffmpeg demuxer by reading a file's first bytes and matching their signature, so the
 * file's extension plays no part.
 */
#include "pet_assets/keying/input_format.h"

#include "core/file_signatures.h"
#include "core/files.h"

#include <fmt/format.h>

namespace zorlan::pet_assets::video_key {

std::optional<std::string_view> demuxer_for_signature(std::string_view head) {
  const std::optional<core::MediaFormat> format = core::media_format_of(head);
  if (format == core::MediaFormat::Mp4) {
    return "mp4";
  }
  if (format == core::MediaFormat::QuickTime) {
    return "mov";
  }
  return std::nullopt;
}

// An unreadable file and an unsupported format give different errors. The returned view refers to
// a string literal, so it stays valid after `head` is gone.
core::Result<std::string_view> input_demuxer(const std::filesystem::path& input) {
  const core::Result<std::string> head = core::read_file(input, core::kSignatureBytes);
  if (!head) {
    return core::err(
        fmt::format("failed to read input {}: {}", core::path_to_string(input), head.error()));
  }
  if (const auto demuxer = demuxer_for_signature(*head)) {
    return *demuxer;
  }
  return core::err(
      fmt::format("input is not an MP4 or QuickTime movie: {}", core::path_to_string(input)));
}

} // namespace zorlan::pet_assets::video_key
