#pragma once

// What a file's first bytes say it is, for the image and video formats that pets use. A file is
// taken for what its name claims only when its content agrees, so a text or page named ".png"
// never reaches a pet's folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorlan::core {

enum class MediaFormat : std::uint8_t {
  Jpeg,
  Png,
  Webp,
  Heif,      // an ISO media file with a HEIF image brand (HEIC and its relatives)
  Mp4,       // an ISO media file of any other brand but an image one
  QuickTime, // a "qt  " brand, or a movie from before the file-type box
  WebM,      // an EBML header (WebM or Matroska; the player reads the rest)
};

// Enough leading bytes for every signature here.
inline constexpr std::size_t kSignatureBytes = 12;

// The format whose signature `head` (the file's first bytes) opens with.
std::optional<MediaFormat> media_format_of(std::string_view head);

// The format a lower-cased extension names: jpg, jpeg, png, webp, heic, heif, mp4, mov, webm.
std::optional<MediaFormat> media_format_for_extension(std::string_view extension);

// True when `head` is of the format `extension` names. "mp4" and "mov" each take either ISO or
// QuickTime content: players treat the two as one family and cameras mix up the names.
bool content_matches_extension(std::string_view extension, std::string_view head);

} // namespace zorlan::core
