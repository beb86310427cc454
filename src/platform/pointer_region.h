#pragma once

// Which parts of a transparent window take the pointer: the pixels it draws, plus rectangles
// its page names (hints whose transparent margins should still catch a click). Everywhere else
// the pointer reaches the windows below, as it does through the clear pixels of such a window
// on desktops whose window server looks at alpha by itself.

#include "platform/geometry.h"
#include "platform/pet_panel_surface.h"

#include <cstdint>
#include <vector>

namespace zorlan::platform {

struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalRect&, const LogicalRect&) = default;
};

struct DrawnAreaOptions {
  // Alpha at or above this counts as drawn; below it is the keyed video's noise or a shadow's
  // last fade, which nobody aims at.
  std::uint8_t min_alpha = 16;
  // The area is kept in square cells of this many pixels, so that a frame's ragged edge and a
  // few pixels of motion between two looks give the same few rectangles.
  std::uint32_t cell = 4;
  // Cells added around the drawn ones on every side.
  std::uint32_t margin_cells = 1;
};

// Rectangles, in the image's pixels from its top-left, that cover every drawn pixel: cells with
// at least one drawn pixel, widened by the margin and kept inside the image. Consecutive rows
// of cells with the same runs become one rectangle. None for an image without drawn pixels.
std::vector<PhysicalRect> drawn_area(const RgbaImage& image, const DrawnAreaOptions& options = {});

// Rectangles in points turned into device pixels of a window of `size` pixels: scaled, rounded
// outwards and kept inside the window; rectangles left empty are dropped, as are those that
// are not finite.
std::vector<PhysicalRect> device_rects(const std::vector<LogicalRect>& rects, double scale,
                                       PhysicalSize size);

} // namespace zorlan::platform
