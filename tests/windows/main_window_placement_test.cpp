// Where a restore puts the main window: the saved place fitted into a work area, or the centre
// of one.

#include "windows/main_window_placement.h"

#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

using app::MonitorWorkArea;

// The fields are the origin and size of the area in physical pixels, then the scale factor. This
// one equals the fixture's work area.
constexpr MonitorWorkArea kPlain{0, 0, 1920, 1040, 1};
constexpr MonitorWorkArea kDense{0, 0, 3840, 2080, 2};
constexpr MonitorWorkArea kSmall{0, 0, 800, 600, 1};
// Starts where the plain area ends, so a result that forgot the area's own origin would show up in
// x.
constexpr MonitorWorkArea kRight{1920, 0, 1280, 984, 1};

// A place is accepted as soon as the window overlaps the area, and is then pulled inside. Touching
// is not overlapping: at x = -1280 the right edge is at 0 and shares no pixel with the area.
TEST(FitMainWindow, KeepsTheSavedPlaceInsideTheAreaOrRefusesAnAreaItMisses) {
  struct Case {
    const char* name;
    MonitorWorkArea area;
    NormalMainWindowGeometry current;
    std::int32_t x, y;
    std::optional<NormalMainWindowGeometry> expected;
  };
  const NormalMainWindowGeometry design{1280, 832, 0, 0};
  // Sizes are in points, places in pixels. In the dense case 1000 by 700 points cover 2000 by 1400
  // pixels, so the furthest place is 3840 - 2000 = 1840 and 2080 - 1400 = 680, while the size
  // stays in points.
  const Case cases[] = {
      {"inside", kPlain, design, 100, 80, NormalMainWindowGeometry{1280, 832, 100, 80}},
      {"over the left and top edges", kPlain, design, -300, -100,
       NormalMainWindowGeometry{1280, 832, 0, 0}},
      {"over the right and bottom edges", kPlain, design, 1500, 900,
       NormalMainWindowGeometry{1280, 832, 640, 208}},
      {"touching the right edge only", kPlain, design, 1920, 0, std::nullopt},
      {"touching the left edge only", kPlain, design, -1280, 0, std::nullopt},
      {"an area below the minimum size takes the area's size", kSmall, design, 100, 50,
       NormalMainWindowGeometry{800, 600, 0, 0}},
      {"a dense area measures points with its factor", kDense,
       NormalMainWindowGeometry{1000, 700, 0, 0}, 3000, 1000,
       NormalMainWindowGeometry{1000, 700, 1840, 680}},
      {"a second monitor's own origin", kRight, design, 3000, -50,
       NormalMainWindowGeometry{1280, 832, 1920, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_main_window_geometry_in_work_area(c.area, c.current, c.x, c.y), c.expected);
  }
}

// The size is first cut to what the area allows, then half of the remaining pixels is added to the
// area's origin.
TEST(CenterMainWindow, CentresTheFittedSizeRoundingTowardZero) {
  struct Case {
    const char* name;
    MonitorWorkArea area;
    double width, height, factor;
    NormalMainWindowGeometry expected;
  };
  // With odd remainders 641 and 209 the halves 320.5 and 104.5 become 320 and 104. With the
  // negative origin, -1280 + 190 = -1090 and -200 + 150 = -50. Taken as it is, a factor of 0.5
  // would shrink the window to 640 by 416 pixels and put it at 640, 312.
  const Case cases[] = {
      {"plain", kPlain, 1280, 832, 1, {1280, 832, 320, 104}},
      {"odd remainders", {0, 0, 1921, 1041, 1}, 1280, 832, 1, {1280, 832, 320, 104}},
      {"a second monitor", kRight, 1280, 832, 1, {1280, 832, 1920, 76}},
      {"dense", kDense, 1280, 832, 2, {1280, 832, 640, 208}},
      {"a factor below 1 counts as 1", kPlain, 1280, 832, 0.5, {1280, 832, 320, 104}},
      {"too small an area", kSmall, 1280, 832, 1, {800, 600, 0, 0}},
      {"larger than the area allows", kPlain, 5000, 5000, 1, {1920, 1040, 0, 0}},
      {"negative origin", {-1280, -200, 1280, 1000, 1}, 900, 700, 1, {900, 700, -1090, -50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(center_main_window_geometry_in_work_area(c.area, c.width, c.height, c.factor),
              c.expected);
  }
}

// A difference of exactly 1 still counts as unmoved, in either direction. Places are whole pixels,
// so 2 is the first step that counts, while sizes may be fractional and 1.5 points already do.
TEST(MainWindowGeometryMoved, ToleratesOnePixelOrPoint) {
  const NormalMainWindowGeometry base{1280, 832, 100, 80};
  EXPECT_FALSE(main_window_geometry_moved(base, {1281, 831, 101, 79}));
  EXPECT_TRUE(main_window_geometry_moved(base, {1280, 832, 102, 80}));
  EXPECT_TRUE(main_window_geometry_moved(base, {1280, 832, 100, 78}));
  EXPECT_TRUE(main_window_geometry_moved(base, {1281.5, 832, 100, 80}));
  EXPECT_TRUE(main_window_geometry_moved(base, {1280, 830.5, 100, 80}));
}

} // namespace
} // namespace zorlan::windows
