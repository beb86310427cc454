#pragma once

// Resizing a borderless window from one of its edges while the primary button is held: the
// page asks for it, the desktop follows the pointer until the button comes up.

#include "platform/geometry.h"

#include <cstdint>
#include <string_view>

namespace zorlan::platform {

// Which edges move, as bit flags. There is no top edge.
enum EdgeMask : std::uint8_t { kEdgeWest = 1, kEdgeEast = 2, kEdgeSouth = 4 };

// A frame with the top-left origin, y downwards, in the unit the tracker works in.
struct EdgeFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const EdgeFrame&, const EdgeFrame&) = default;
};

// The frame after the pointer travelled (dx, dy) since the press, from the frame at the press:
// east and west change the width (west keeps the right edge), south the height (the top
// edge stays); no side goes below its minimum. Always from the start frame, so rounding never
// accumulates over a drag.
EdgeFrame edge_resized_frame(const EdgeFrame& start, std::uint8_t mask, double dx, double dy,
                             double min_width, double min_height);

class WindowEdgeResize {
public:
  virtual ~WindowEdgeResize() = default;
  // From a worker thread: waits while the main thread follows the pointer and resizes the
  // window labelled `label` until the primary button comes up; minimums in logical points.
  // False at once without a pressed button, with an empty mask, without the window or when
  // called on the main thread; true after a tracked drag.
  virtual bool track_window_edge_resize(std::string_view label, std::uint8_t mask, double min_width,
                                        double min_height) = 0;
};

} // namespace zorlan::platform
