#pragma once

// Conversions between the coordinate systems the window code meets:
// - physical: desktop pixels, y downwards (what monitors and window positions report);
// - logical: points, a physical value divided by the scale factor it belongs to;
// - scaled-screen: Qt's device-independent pixels, where every screen keeps its physical
//   top-left corner and only what lies beyond that corner is divided by its pixel ratio;
// - bottom-up frames: points with y growing upwards from the primary screen's bottom edge.
// Roundings are half away from zero; results saturate instead of wrapping.

#include "platform/geometry.h"

#include <cstdint>
#include <optional>

namespace zorlan::platform {

double round_half_away(double value);
// The signed 32-bit range; NaN gives 0.
std::int32_t saturate_i32(double value);
std::int32_t saturate_i32(std::int64_t value);
std::int32_t saturating_add(std::int32_t a, std::int32_t b);
std::int32_t saturating_sub(std::int32_t a, std::int32_t b);

// The factor geometry works with: at least 1, and 1 when it is unknown or not a number.
double effective_scale_factor(std::optional<double> factor);

// A logical coordinate in physical pixels: round(v × f), saturated.
std::int32_t physical_coordinate(double logical, double scale_factor);
// A logical length in physical pixels: round(v × f), at least 1 and at most 4294967295
// (NaN gives 1).
std::uint32_t physical_length(double logical, double scale_factor);
double logical_coordinate(std::int32_t physical, double scale_factor);

// One screen of a scaled-screen desktop: its top-left corner (the same in both systems) and
// its pixel ratio.
struct ScaledScreen {
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  double ratio = 1;
};

PhysicalPosition scaled_to_physical(double x, double y, const ScaledScreen& screen);
LogicalPosition physical_to_scaled(PhysicalPosition position, const ScaledScreen& screen);
// A rectangle on that screen (its position measured like a point, its size scaled).
PhysicalRect scaled_rect_to_physical(double x, double y, double width, double height,
                                     const ScaledScreen& screen);

// Moves a frame's y between the top-down and the bottom-up systems (the same formula both
// ways): primary height − y − height.
double flip_frame_y(double y, double height, double primary_height);

} // namespace zorlan::platform
