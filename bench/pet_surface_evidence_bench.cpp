// One stage evidence query at the largest pet scale (1.8) on a 2× display, with the skill menu
// open (the largest window): the count walks the stage's pixels of a whole-window image, about
// 1469 × 2275 pixels, with a drawn pet inside.

#include "windows/pet_surface_evidence.h"
#include "windows/pet_window_layout.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
using namespace zorlan;

constexpr double kScale = 1.8;
constexpr double kDevicePixelRatio = 2;

void BM_StageSurfaceEvidence(benchmark::State& state) {
  const windows::PetWindowLayout layout = windows::pet_window_layout(kScale, true, false);
  const auto width = static_cast<std::uint64_t>(std::ceil(layout.width * kDevicePixelRatio));
  const auto height = static_cast<std::uint64_t>(std::ceil(layout.height * kDevicePixelRatio));
  // A disc of opaque pixels fills the stage's middle, as a drawn pet would.
  std::vector<std::uint8_t> pixels(width * height * 4, 0);
  const double cx = (layout.stage_x + layout.stage_width / 2) * kDevicePixelRatio;
  const double cy = (layout.stage_y + layout.stage_height / 2) * kDevicePixelRatio;
  const double radius = layout.stage_width * kDevicePixelRatio * 0.4;
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      if (std::hypot(static_cast<double>(x) - cx, static_cast<double>(y) - cy) < radius) {
        pixels[(y * width + x) * 4 + 3] = 255;
      }
    }
  }
  const windows::RgbaImageView image{pixels, width, height};
  // The frame is reported with y growing upwards; the stage sits stage_y below its top edge.
  const windows::PointRect frame{100, 200, layout.width, layout.height};
  const windows::PointRect stage{frame.x + layout.stage_x,
                                 frame.y + layout.height - layout.stage_y - layout.stage_height,
                                 layout.stage_width, layout.stage_height};
  for (auto _ : state) {
    const auto evidence = windows::stage_surface_evidence(windows::stage_capture_from(
        windows::count_visible_pixels_in_window_region(image, frame, stage)));
    benchmark::DoNotOptimize(evidence);
  }
  state.counters["image_width"] = static_cast<double>(width);
  state.counters["image_height"] = static_cast<double>(height);
}
BENCHMARK(BM_StageSurfaceEvidence)->Unit(benchmark::kMicrosecond);

} // namespace
