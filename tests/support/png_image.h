#pragma once

// Pictures for the portrait tests: RGBA pixel buffers with solid rectangles, encoded as real
// PNG files (libpng).

#include <cstdint>
#include <string>
#include <vector>

namespace zorlan::test {

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels; // 4 bytes a pixel, all transparent at first

  Rgba(std::uint32_t w, std::uint32_t h);
  // Sets the alpha of columns x0..x1 and rows y0..y1 (inclusive) to `alpha`.
  Rgba& fill(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1,
             std::uint8_t alpha = 255);
};

// A PNG with an alpha channel; fails the current test when libpng cannot encode it.
std::string encode_png(const Rgba& image);
// A PNG without an alpha channel (colour type 2), every pixel opaque.
std::string encode_opaque_png(std::uint32_t width, std::uint32_t height);

} // namespace zorlan::test
