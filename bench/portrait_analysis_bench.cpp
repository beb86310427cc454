// A companion portrait of the largest accepted size (2048 × 1953, 3,999,744 pixels): decoding
// and measuring it, as the certificate command does for every portrait, and the measuring
// alone on pixels already decoded.
//
//   build-dir/bench/portrait_analysis_bench

#include "pet_assets/certificate_portrait.h"
#include "pet_assets/png_rgba.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <png.h>
#include <string>
#include <vector>

namespace {
using namespace zorlan;

constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1953;

// A standing figure, a round head over a wider body, on a transparent background. Its colours
// carry fine noise, as a painted portrait's do, so the file is megabytes like a real one and
// not a few kilobytes of flat fill.
std::vector<std::uint8_t> figure_pixels() {
  std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4, 0);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const double dx = (static_cast<double>(x) - 1100.0) / 260.0;
      const double dy = (static_cast<double>(y) - 520.0) / 240.0;
      const bool head = dx * dx + dy * dy <= 1.0;
      const bool body = x >= 620 && x <= 1480 && y >= 700 && y <= 1850;
      if (!head && !body) {
        continue;
      }
      noise = noise * 1664525U + 1013904223U;
      std::uint8_t* pixel = &pixels[(std::size_t{y} * kWidth + x) * 4];
      pixel[0] = static_cast<std::uint8_t>((x / 8 + (noise >> 27)) % 256);
      pixel[1] = static_cast<std::uint8_t>((y / 8 + ((noise >> 22) & 31U)) % 256);
      pixel[2] = static_cast<std::uint8_t>(((x + y) / 16 + ((noise >> 17) & 31U)) % 256);
      pixel[3] = static_cast<std::uint8_t>(head ? 255 : 160 + (x % 96));
    }
  }
  return pixels;
}

std::string encode(const std::vector<std::uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) == 0) {
    std::abort();
  }
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
    std::abort();
  }
  bytes.resize(size);
  return bytes;
}

const std::string& portrait_png() {
  static const std::string bytes = encode(figure_pixels());
  return bytes;
}

void BM_DecodeAndPlace(benchmark::State& state) {
  const std::string& png = portrait_png();
  for (auto _ : state) {
    auto placed = pet_assets::decode_certificate_portrait(png);
    if (!placed || !placed->has_value()) {
      state.SkipWithError("the portrait was not placed");
      break;
    }
    benchmark::DoNotOptimize(placed);
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_DecodeAndPlace)->Unit(benchmark::kMillisecond);

void BM_PlaceDecodedPixels(benchmark::State& state) {
  auto decoded = pet_assets::decode_png_rgba(portrait_png());
  if (!decoded) {
    state.SkipWithError("the portrait did not decode");
    return;
  }
  for (auto _ : state) {
    auto placed = pet_assets::place_certificate_portrait(*decoded);
    benchmark::DoNotOptimize(placed);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_PlaceDecodedPixels)->Unit(benchmark::kMillisecond);

} // namespace
