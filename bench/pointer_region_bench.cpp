// The drawn area of the pet panel's pixels, which the GUI thread works out a few times a second
// while the pointer is near the pet: the plain panel at scale 1 (292 × 380) and the largest one
// (the skill menu open at scale 1.8 on a 2× display, about 1469 × 2275), a disc of opaque pixels
// on the stage as a drawn pet would be.

#include "platform/pointer_region.h"
#include "windows/pet_window_layout.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>

namespace {
using namespace zorlan;

platform::RgbaImage panel_with_pet(double scale, bool menu, double ratio) {
  const windows::PetWindowLayout layout = windows::pet_window_layout(scale, menu, false);
  platform::RgbaImage image;
  image.width = static_cast<std::uint32_t>(std::ceil(layout.width * ratio));
  image.height = static_cast<std::uint32_t>(std::ceil(layout.height * ratio));
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
  const double cx = (layout.stage_x + layout.stage_width / 2) * ratio;
  const double cy = (layout.stage_y + layout.stage_height * 0.6) * ratio;
  const double radius = layout.stage_width * ratio * 0.3;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (std::hypot(x - cx, y - cy) < radius) {
        image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] = 255;
      }
    }
  }
  return image;
}

void BM_DrawnArea(benchmark::State& state, double scale, bool menu, double ratio) {
  const platform::RgbaImage image = panel_with_pet(scale, menu, ratio);
  std::size_t rects = 0;
  for (auto _ : state) {
    const auto area = platform::drawn_area(image);
    rects = area.size();
    benchmark::DoNotOptimize(area);
  }
  state.counters["image_width"] = image.width;
  state.counters["image_height"] = image.height;
  state.counters["rectangles"] = static_cast<double>(rects);
}
BENCHMARK_CAPTURE(BM_DrawnArea, plain_at_1, 1.0, false, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawnArea, menu_at_1_8_on_2x, 1.8, true, 2.0)->Unit(benchmark::kMicrosecond);

} // namespace
