// Choosing the work area a rectangle belongs to, and noticing monitor changes.

#include "state_helpers.h"
#include "support/app_fixture.h"
#include "windows/work_areas.h"

#include <gtest/gtest.h>
#include <limits>

namespace zorlan::windows {
namespace {

using test::monitor;
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();

MonitorWorkArea area(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                     double scale = 1) {
  return {x, y, width, height, scale};
}

TEST(WorkAreas, AreTakenFromTheMonitorsInTheirOrderWithTheFactorAtLeastOne) {
  const auto areas = work_areas_of({
      monitor("panel on top", {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, 1),
      monitor("dense", {1920, 0, 2880, 1800}, {1920, 0, 2880, 1750}, 2),
      monitor("odd", {-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, 0.5),
      monitor("unknown", {0, 1080, 800, 600}, {0, 1080, 800, 600},
              std::numeric_limits<double>::quiet_NaN()),
  });
  EXPECT_EQ(areas, (WorkAreas{area(0, 32, 1920, 1048, 1), area(1920, 0, 2880, 1750, 2),
                              area(-1280, 0, 1280, 1024, 1), area(0, 1080, 800, 600, 1)}));
}

TEST(BestWorkArea, TheLargestOverlapWinsThenTheNearestCentreThenTheSmallerXThenY) {
  const struct {
    const char* name;
    WorkAreas areas;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t side;
    std::optional<std::size_t> want;
  } cases[] = {
      {"larger overlap beats a nearer centre",
       {area(0, 0, 1000, 1000), area(1000, 0, 400, 400)},
       920,
       100,
       100,
       0},
      {"both contain the stage: the nearer centre",
       {area(0, 0, 4000, 4000), area(0, 0, 1000, 1000)},
       100,
       100,
       200,
       1},
      {"equal overlap and distance: the smaller x",
       {area(200, 0, 200, 200), area(0, 0, 200, 200)},
       100,
       50,
       200,
       1},
      {"equal x too: the smaller y",
       {area(0, 200, 200, 200), area(0, 0, 200, 200)},
       0,
       100,
       200,
       1},
      {"a complete tie keeps the earlier area",
       {area(0, 0, 500, 500), area(0, 0, 500, 500)},
       10,
       10,
       100,
       0},
      {"touching edges is no overlap", {area(0, 0, 100, 100)}, 100, 0, 50, std::nullopt},
      {"outside every area",
       {area(0, 0, 100, 100), area(200, 0, 100, 100)},
       120,
       0,
       50,
       std::nullopt},
      {"no areas at all", {}, 0, 0, 50, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(best_work_area_index_for_physical_window(c.areas, c.x, c.y, c.side, c.side), c.want);
  }
}

// A 3440 × 1440 monitor stacked above a 1920 × 1080 one whose centre lines up with it; the
// lower one has a 32-pixel top panel. A stage straddling the seam by the same amount on both
// sides goes to the monitor whose centre is nearer.
TEST(BestWorkArea, StackedMonitorsOfDifferentShapesSplitByCentreDistance) {
  const WorkAreas areas{area(-760, -1440, 3440, 1440), area(0, 32, 1920, 1048)};
  // 146 pixels above the seam and 146 below the lower monitor's panel.
  EXPECT_EQ(best_work_area_index_for_physical_window(areas, 814, -146, 292, 324), 1U);
  // Mostly above the seam.
  EXPECT_EQ(best_work_area_index_for_physical_window(areas, 814, -200, 292, 292), 0U);
  // Inside the lower monitor's panel only: the upper monitor holds a sliver, the panel nothing.
  EXPECT_EQ(best_work_area_index_for_physical_window(areas, 814, -10, 292, 40), 0U);
  EXPECT_EQ(best_work_area_index_for_physical_window(areas, 814, 0, 292, 32), std::nullopt);
}

// One logical size covers twice the pixels on a monitor of factor 2, so the same stage can
// belong to another area than its pixel size alone says.
TEST(BestWorkArea, ALogicalSizeIsMeasuredWithEachAreasOwnFactor) {
  const WorkAreas areas{area(0, 0, 1920, 1080, 1), area(1920, 0, 2880, 1800, 2),
                        area(-1280, 0, 1280, 1024, 1)};
  // 292 pixels wide: 220 on the left monitor, 72 on the dense one.
  EXPECT_EQ(best_work_area_index_for_physical_window(areas, 1700, 100, 292, 292), 0U);
  // 292 points: still 292 pixels on the left, but 584 on the dense one (364 × 584 of them).
  EXPECT_EQ(best_work_area_index_for_window(areas, 1700, 100, 292, 292), 1U);
  EXPECT_EQ(best_work_area_index_for_window(areas, -300, 100, 292, 292), 2U);
}

TEST(BestWorkArea, HugeOverlapsAreComparedWithoutWrapping) {
  // Both products exceed 32 bits; the second is larger by one row of pixels.
  const WorkAreas areas{area(kI32Min, kI32Min, kU32Max, kU32Max - 1),
                        area(kI32Min, kI32Min, kU32Max, kU32Max)};
  EXPECT_EQ(best_work_area_index_for_physical_window(areas, kI32Min, kI32Min, kU32Max, kU32Max),
            1U);
  EXPECT_EQ(best_work_area_index_for_window(areas, kI32Min, kI32Min, 1e12, 1e12), 1U);
}

TEST(RefreshMonitorTopology, ReportsRealChangesOnly) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  const auto left = monitor("left", {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, 1);
  const auto right = monitor("right", {1920, 0, 2880, 1800}, {1920, 0, 2880, 1800}, 2);
  f.desktop_.set_monitors({right, left});

  auto first = refresh_monitor_topology(f.app(), state);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(*first);
  EXPECT_EQ(**state.monitor_work_areas.lock(),
            (WorkAreas{work_area_of(left), work_area_of(right)}));

  f.desktop_.set_monitors({left, right}, 1);
  EXPECT_FALSE(*refresh_monitor_topology(f.app(), state)) << "the same monitors in another order";

  auto denser = right;
  denser.scale_factor = 2.5;
  f.desktop_.set_monitors({left, denser});
  EXPECT_TRUE(*refresh_monitor_topology(f.app(), state));
  EXPECT_EQ((**state.monitor_work_areas.lock())[1].scale_factor, 2.5);

  f.desktop_.set_monitors({left});
  EXPECT_TRUE(*refresh_monitor_topology(f.app(), state));
  EXPECT_FALSE(*refresh_monitor_topology(f.app(), state));
}

TEST(RefreshMonitorTopology, FailuresKeepTheStoredList) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  f.desktop_.set_monitors({monitor("one", {0, 0, 800, 600}, {0, 0, 800, 600})});
  ASSERT_TRUE(*refresh_monitor_topology(f.app(), state));

  f.desktop_.set_monitors({});
  f.desktop_.monitors_error = "no display connection";
  auto failed = refresh_monitor_topology(f.app(), state);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no display connection");
  EXPECT_EQ((**state.monitor_work_areas.lock()).size(), 1U);

  f.desktop_.monitors_error.reset();
  test::poison(state.monitor_work_areas);
  failed = refresh_monitor_topology(f.app(), state);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), core::kPoisonedLock);
}

} // namespace
} // namespace zorlan::windows
