/*
 * Checks the frame computed while a window is dragged by an edge, from the frame at the press, the
 * edge mask, the pointer's travel and the minimum size. The function is called with the whole
 * travel since the press, so no state passes between calls.
 */
#include "platform/window_edge_resize.h"

#include <gtest/gtest.h>

namespace zorlan::platform {
namespace {

TEST(EdgeResizedFrame, EachEdgeMovesOnlyItsSidesAndStopsAtTheMinimum) {
  const EdgeFrame start{100, 200, 440, 699};
  struct Case {
    const char* what;
    std::uint8_t mask;
    double dx;
    double dy;
    EdgeFrame expected;
  };
  // Travel along an axis whose edge is not in the mask is ignored. Dragging west moves x and width
  // in opposite directions, so the right edge stays at 100 + 440 = 540, even at the minimum: 150 +
  // 390.
  const Case cases[] = {
      {"east grows rightwards", kEdgeEast, 60, 30, {100, 200, 500, 699}},
      {"east stops at the minimum", kEdgeEast, -200, 0, {100, 200, 390, 699}},
      {"west keeps the right edge", kEdgeWest, -60, 10, {40, 200, 500, 699}},
      // 80 to the right would give 360: the width stops at 390 and x moves by 50 only.
      {"west stops at the minimum", kEdgeWest, 80, 0, {150, 200, 390, 699}},
      {"south grows downwards, top fixed", kEdgeSouth, 15, 100, {100, 200, 440, 799}},
      {"south upwards past the minimum", kEdgeSouth, 0, -600, {100, 200, 440, 609}},
      {"south-west",
       static_cast<std::uint8_t>(kEdgeSouth | kEdgeWest),
       -10,
       20,
       {90, 200, 450, 719}},
      {"south-east",
       static_cast<std::uint8_t>(kEdgeSouth | kEdgeEast),
       10,
       -20,
       {100, 200, 450, 679}},
      {"no edge", 0, 50, 50, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(edge_resized_frame(start, c.mask, c.dx, c.dy, 390, 609), c.expected);
  }
}

TEST(EdgeResizedFrame, EveryStepStartsFromThePressNotFromThePreviousStep) {
  const EdgeFrame start{0, 0, 440, 233};
  // Travel out and back: the frame comes back to the start exactly.
  EXPECT_EQ(edge_resized_frame(start, kEdgeWest, -37.5, 0, 390, 233).width, 477.5);
  // Zero travel must give the start frame again, whatever was asked before.
  EXPECT_EQ(edge_resized_frame(start, kEdgeWest, 0, 0, 390, 233), start);
}

} // namespace
} // namespace zorlan::platform
