#pragma once

// Whether a keyed movie really carries alpha, read from its WebM (Matroska) header in process:
// starting ffprobe would cost about half a second. A strict reader of just enough of the file:
// the EBML header (document type "webm"), then the Segment's top-level elements up to Tracks,
// within the first kWebmHeaderReadLimit bytes. Unknown sizes, IDs longer than 4 bytes, sizes
// longer than 8 bytes and elements that run past their parent or the file are refused.

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::pet_assets::video_key {

// ffmpeg writes Tracks within the first few hundred bytes, before any Cluster.
inline constexpr std::size_t kWebmHeaderReadLimit = 64 * 1024;

struct WebmVideoTrack {
  std::string codec_id;         // "V_VP9", "V_VP8", ...
  std::uint64_t alpha_mode = 0; // Video/AlphaMode; 1 when the blocks carry an alpha plane

  bool operator==(const WebmVideoTrack&) const = default;
};

// The first video track described in `head`, the first bytes of a file of `file_size` bytes.
core::Result<WebmVideoTrack> first_video_track(std::string_view head, std::uint64_t file_size);

// The same, reading at most kWebmHeaderReadLimit bytes of `file`.
core::Result<WebmVideoTrack> read_first_video_track(const std::filesystem::path& file);

// Succeeds when `movie` is a WebM whose first video track is VP9 with alpha.
core::Status check_vp9_with_alpha(const std::filesystem::path& movie);

} // namespace zorlan::pet_assets::video_key
