/*
 * Computes a resized frame from the press-time frame, the edge mask and the pointer's travel.
 */
#include "platform/window_edge_resize.h"

#include <algorithm>

namespace zorlan::platform {

EdgeFrame edge_resized_frame(const EdgeFrame& start, std::uint8_t mask, double dx, double dy,
                             double min_width, double min_height) {
  EdgeFrame frame = start;
  if ((mask & kEdgeEast) != 0) {
    frame.width = std::max(start.width + dx, min_width);
  }
  if ((mask & kEdgeWest) != 0) {
    frame.width = std::max(start.width - dx, min_width);
    // Uses the clamped width: x 100, width 400, dx 250 and minimum 200 give x 300, right edge
    // still 500.
    frame.x = start.x + start.width - frame.width;
  }
  if ((mask & kEdgeSouth) != 0) {
    frame.height = std::max(start.height + dy, min_height);
  }
  return frame;
}

} // namespace zorlan::platform
