#include "pet_assets/keying/input_format.h"

#include "core/files.h"

#include <fmt/format.h>

namespace zorlan::pet_assets::video_key {

std::optional<std::string_view> demuxer_for_signature(std::string_view head) {
  if (head.size() < 12) {
    return std::nullopt;
  }
  const std::string_view box = head.substr(4, 4);
  if (box == "ftyp") {
    return head.substr(8, 4) == "qt  " ? "mov" : "mp4";
  }
  // QuickTime movies written before the file-type box existed open with one of these atoms.
  for (const std::string_view atom : {"moov", "mdat", "wide", "free", "skip"}) {
    if (box == atom) {
      return "mov";
    }
  }
  return std::nullopt;
}

core::Result<std::string_view> input_demuxer(const std::filesystem::path& input) {
  const core::Result<std::string> head = core::read_file(input, 12);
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
