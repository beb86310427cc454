/*
 * Encodes pixel buffers with libpng's simplified API. Both encoders describe their buffer in a
 * png_image and hand it to write_png, which asks for the size first and then writes.
 */
#include "support/png_image.h"

#include <gtest/gtest.h>
#include <png.h>

namespace zorlan::test {
namespace {

std::string write_png(png_image& image, const void* pixels) {
  png_alloc_size_t size = 0;
  // A null buffer makes libpng only report the size needed.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr) == 0) {
    ADD_FAILURE() << "libpng could not size the image: " << image.message;
    return {};
  }
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr) == 0) {
    ADD_FAILURE() << "libpng could not encode the image: " << image.message;
    return {};
  }
  // The second call has set size to the bytes really written.
  bytes.resize(size);
  return bytes;
}

} // namespace

Rgba::Rgba(std::uint32_t w, std::uint32_t h)
    : width(w), height(h), pixels(std::size_t{w} * h * 4, 0) {}

Rgba& Rgba::fill(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1,
                 std::uint8_t alpha) {
  for (std::size_t y = y0; y <= y1; ++y) {
    for (std::size_t x = x0; x <= x1; ++x) {
      // Rows are packed without padding: in a picture 10 wide, column 3 of row 2 starts at byte (2
      // * 10 + 3) * 4 = 92. Nothing is clipped, so x1 and y1 must lie inside the picture.
      std::uint8_t* pixel = &pixels[(y * width + x) * 4];
      pixel[0] = 200;
      pixel[1] = 120;
      pixel[2] = 40;
      pixel[3] = alpha;
    }
  }
  return *this;
}

std::string encode_png(const Rgba& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = rgba.width;
  image.height = rgba.height;
  image.format = PNG_FORMAT_RGBA;
  return write_png(image, rgba.pixels.data());
}

std::string encode_opaque_png(std::uint32_t width, std::uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  const std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3, 90);
  return write_png(image, pixels.data());
}

} // namespace zorlan::test
