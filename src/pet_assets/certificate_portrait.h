#pragma once

// How a companion's standing portrait is framed on its certificate: the opaque figure is
// measured and the zoom and shift that bring its head to the middle of the frame are worked
// out. Every input is bounded before the expensive step that depends on it.

#include "core/result.h"
#include "pet_assets/png_rgba.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::pet_assets {

inline constexpr std::uint64_t kMaxCertificatePortraitBytes = 8'388'608;
inline constexpr std::uint32_t kMaxCertificatePortraitSide = 2'048;
inline constexpr std::uint64_t kMaxCertificatePortraitPixels = 4'000'000;

struct CertificatePortraitPlacement {
  double scale = 0;               // from 1.55 to 2.8
  double translate_x_percent = 0; // of the portrait's width
  double translate_y_percent = 0; // of the portrait's height
  friend bool operator==(const CertificatePortraitPlacement&,
                         const CertificatePortraitPlacement&) = default;
};

// {"scale":…,"translateXPercent":…,"translateYPercent":…}
std::string to_json(const CertificatePortraitPlacement& placement);

// "Companion portrait exceeds 8388608 byte limit"
std::string certificate_portrait_size_error();

// The placement for an image's solid (alpha 25 or more) figure, or nothing when the figure
// cannot be measured sensibly: none at all, one pixel wide or high, or covering 92 % or more
// of the picture.
std::optional<CertificatePortraitPlacement> place_certificate_portrait(const RgbaImage& image);

// Checks the size and the PNG header, decodes and places. Blocks for the decode: run it on
// the blocking pool.
core::Result<std::optional<CertificatePortraitPlacement>>
decode_certificate_portrait(std::string_view bytes);

// A packaged portrait's bytes, its size checked before it is opened and again as it is read.
core::Result<std::string> read_certificate_portrait_file(const std::filesystem::path& path);

} // namespace zorlan::pet_assets
