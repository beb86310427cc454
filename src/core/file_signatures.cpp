/*
 * Recognizes an image or video format from a file's leading bytes and compares it with the format
 * its extension names. content_matches_extension asks two separate lookups, a table for the
 * extension and signatures for the bytes. The signature lookup tries fixed magic numbers first and
 * leaves what remains to the ISO box test. Everything works on the caller's bytes and keeps no
 * state.
 */
#include "core/file_signatures.h"

#include <algorithm>
#include <array>

namespace zorlan::core {
namespace {

using namespace std::string_view_literals;

// Major brands of HEIF images and image sequences coded with HEVC, and the structural ones.
constexpr std::array kHeifBrands{"heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv,
                                 "hevx"sv, "hevm"sv, "hevs"sv, "mif1"sv, "msf1"sv};
// Still images in an ISO box that neither a photo nor a video import takes.
constexpr std::array kOtherImageBrands{"avif"sv, "avis"sv, "avio"sv};
// QuickTime movies written before the file-type box existed open with one of these atoms.
constexpr std::array kQuickTimeAtoms{"moov"sv, "mdat"sv, "wide"sv, "free"sv, "skip"sv};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::ranges::find(list, value) != list.end();
}

// Needs at least 12 bytes, which media_format_of checks first: bytes 4 to 7 hold the box type and
// bytes 8 to 11 the major brand.
std::optional<MediaFormat> iso_media_format(std::string_view head) {
  const std::string_view box = head.substr(4, 4);
  if (box != "ftyp") {
    return listed(kQuickTimeAtoms, box) ? std::optional(MediaFormat::QuickTime) : std::nullopt;
  }
  const std::string_view brand = head.substr(8, 4);
  if (listed(kHeifBrands, brand)) {
    return MediaFormat::Heif;
  }
  // This has to come before the fallback below, which would report an AVIF image as Mp4.
  if (listed(kOtherImageBrands, brand)) {
    return std::nullopt;
  }
  return brand == "qt  " ? MediaFormat::QuickTime : MediaFormat::Mp4;
}

} // namespace

std::optional<MediaFormat> media_format_of(std::string_view head) {
  // These three signatures are shorter than kSignatureBytes, so they are tried before the length
  // check; starts_with is simply false for a shorter head.
  if (head.starts_with("\xFF\xD8\xFF"sv)) {
    return MediaFormat::Jpeg;
  }
  if (head.starts_with("\x89PNG\r\n\x1A\n"sv)) {
    return MediaFormat::Png;
  }
  if (head.starts_with("\x1A\x45\xDF\xA3"sv)) {
    return MediaFormat::WebM;
  }
  if (head.size() < kSignatureBytes) {
    return std::nullopt;
  }
  // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are skipped.
  if (head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") {
    return MediaFormat::Webp;
  }
  return iso_media_format(head);
}

std::optional<MediaFormat> media_format_for_extension(std::string_view extension) {
  struct Named {
    std::string_view extension;
    MediaFormat format;
  };
  static constexpr std::array<Named, 9> kNamed{{{"jpg", MediaFormat::Jpeg},
                                                {"jpeg", MediaFormat::Jpeg},
                                                {"png", MediaFormat::Png},
                                                {"webp", MediaFormat::Webp},
                                                {"heic", MediaFormat::Heif},
                                                {"heif", MediaFormat::Heif},
                                                {"mp4", MediaFormat::Mp4},
                                                {"mov", MediaFormat::QuickTime},
                                                {"webm", MediaFormat::WebM}}};
  // The comparison is exact: "png" is found, "PNG" and ".png" are not.
  const auto found = std::ranges::find(kNamed, extension, &Named::extension);
  return found == kNamed.end() ? std::nullopt : std::optional(found->format);
}

bool content_matches_extension(std::string_view extension, std::string_view head) {
  const std::optional<MediaFormat> named = media_format_for_extension(extension);
  const std::optional<MediaFormat> found = media_format_of(head);
  if (!named || !found) {
    return false;
  }
  // A file named "mov" with the brand "isom" gives QuickTime and Mp4, which still match.
  const auto is_movie = [](MediaFormat f) {
    return f == MediaFormat::Mp4 || f == MediaFormat::QuickTime;
  };
  return *named == *found || (is_movie(*named) && is_movie(*found));
}

} // namespace zorlan::core
