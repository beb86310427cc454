/*
 * Converts between physical, logical and scaled-screen coordinates with plain arithmetic and no
 * shared state. Values are multiplied by a scale, rounded, and then narrowed by the saturating
 * helpers. Rounding comes before narrowing because the casts would otherwise drop the fraction.
 */
#include "platform/coordinates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlan::platform {
namespace {

constexpr double kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr double kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr double kU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturate_u32(double value) {
  if (std::isnan(value) || value <= 0) {
    return 0;
  }
  // Compared before the cast, because converting an out-of-range double to an integer is
  // undefined.
  return value >= kU32Max ? std::numeric_limits<std::uint32_t>::max()
                          : static_cast<std::uint32_t>(value);
}

} // namespace

double round_half_away(double value) {
  return std::round(value);
}

std::int32_t saturate_i32(double value) {
  // std::clamp would hand NaN through to the cast.
  if (std::isnan(value)) {
    return 0;
  }
  return static_cast<std::int32_t>(std::clamp(value, kI32Min, kI32Max));
}

std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  // The 64-bit sum cannot overflow: 2147483647 + 1 is formed exactly, then clamped back to
  // 2147483647.
  return saturate_i32(std::int64_t{a} + std::int64_t{b});
}

std::int32_t saturating_sub(std::int32_t a, std::int32_t b) {
  return saturate_i32(std::int64_t{a} - std::int64_t{b});
}

double effective_scale_factor(std::optional<double> factor) {
  if (!factor || std::isnan(*factor)) {
    return 1;
  }
  return std::max(*factor, 1.0);
}

std::int32_t physical_coordinate(double logical, double scale_factor) {
  return saturate_i32(round_half_away(logical * scale_factor));
}

std::uint32_t physical_length(double logical, double scale_factor) {
  const double pixels = round_half_away(logical * scale_factor);
  // NaN is tested first because std::max(NaN, 1.0) yields NaN, which saturate_u32 turns into 0. A
  // length of 0.3 at scale 1 rounds to 0 and becomes 1.
  return std::isnan(pixels) ? 1 : saturate_u32(std::max(pixels, 1.0));
}

double logical_coordinate(std::int32_t physical, double scale_factor) {
  return physical / scale_factor;
}

PhysicalPosition scaled_to_physical(double x, double y, const ScaledScreen& screen) {
  // With origin 1920 and ratio 2, x = 2020 gives 1920 + 100 × 2 = 2120.
  return {saturate_i32(screen.origin_x + round_half_away((x - screen.origin_x) * screen.ratio)),
          saturate_i32(screen.origin_y + round_half_away((y - screen.origin_y) * screen.ratio))};
}

LogicalPosition physical_to_scaled(PhysicalPosition position, const ScaledScreen& screen) {
  return {screen.origin_x + (static_cast<double>(position.x) - screen.origin_x) / screen.ratio,
          screen.origin_y + (static_cast<double>(position.y) - screen.origin_y) / screen.ratio};
}

PhysicalRect scaled_rect_to_physical(double x, double y, double width, double height,
                                     const ScaledScreen& screen) {
  const PhysicalPosition origin = scaled_to_physical(x, y, screen);
  // Unlike physical_length, an empty or negative size becomes 0 here, not 1.
  return {origin.x, origin.y, saturate_u32(round_half_away(width * screen.ratio)),
          saturate_u32(round_half_away(height * screen.ratio))};
}

double flip_frame_y(double y, double height, double primary_height) {
  // With a primary height of 1080, y 100 and height 200 give 780, and 780 gives 100 again.
  return primary_height - y - height;
}

} // namespace zorlan::platform
