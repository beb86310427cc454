#pragma once

// PNG bytes to 8-bit RGBA pixels (libpng), whatever the file's colour type and bit depth.

#include "core/result.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels; // rows top to bottom, 4 bytes a pixel, no padding
};

// Fails with the decoder's reason. The caller bounds the dimensions first: the pixels are
// allocated at the size the header gives.
core::Result<RgbaImage> decode_png_rgba(std::string_view bytes);

} // namespace zorlan::pet_assets
