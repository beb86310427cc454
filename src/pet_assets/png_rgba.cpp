/*
 * Decodes a PNG held in memory in libpng's two steps: the first read fills in the size, the
 * finishing read writes the pixels as 8-bit RGBA.
 */
#include "pet_assets/png_rgba.h"

#include <png.h>
#include <string>

namespace zorlan::pet_assets {

core::Result<RgbaImage> decode_png_rgba(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // The simplified interface keeps libpng's long jumps inside the library.
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    std::string reason(image.message);
    png_image_free(&image);
    return core::err(std::move(reason));
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  // The size depends on the format set above: with RGBA, a 3 by 2 image gets 24 bytes.
  decoded.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr) == 0) {
    std::string reason(image.message);
    png_image_free(&image);
    return core::err(std::move(reason));
  }
  return decoded;
}

} // namespace zorlan::pet_assets
