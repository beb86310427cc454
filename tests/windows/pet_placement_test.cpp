// Where a new, restored or moved pet goes, and which monitor shows it.

#include "state_helpers.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "windows/pet_placement.h"

#include <gtest/gtest.h>
#include <limits>

namespace zorlan::windows {
namespace {

using platform::PhysicalPosition;
using test::monitor;

// Stands for a stage already at the lowest coordinate, where subtracting even a small offset would
// leave the 32-bit range.
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();

MonitorWorkArea area(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                     double scale = 1) {
  return {x, y, width, height, scale};
}

// A 1920 × 1080 monitor with a top panel, and a denser one to its right.
const platform::Monitor kLeft = monitor("left", {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, 1);
// The right monitor starts where the left one ends, at x 1920, and runs to x 4800, so a stage can
// straddle the seam. Its factor of 2 makes a side of 146 points cover 292 pixels here.
const platform::Monitor kRight = monitor("right", {1920, 0, 2880, 1800}, {1920, 50, 2880, 1750}, 2);

// The result is the stage's top-left corner. When stage and margin don't fit, it is held at the
// area's own origin: 300 − 40 − 292 gives −32, so the last case expects (100, 200), not a point
// left of or above the area.
TEST(DefaultPetPosition, SitsFortyPointsInFromTheBottomRightCorner) {
  const struct {
    const char* name;
    MonitorWorkArea area;
    // In points, not pixels; the area's scale multiplies it, so 292 becomes 584 at factor 2.
    double side;
    PhysicalPosition want;
  } cases[] = {
      // Margin 80 pixels, stage 584: (2880 − 80 − 584, 50 + 1750 − 80 − 584).
      {"dense area", area(0, 50, 2880, 1750, 2), 292, {2216, 1136}},
      {"plain area", area(0, 32, 1920, 1048), 146, {1734, 894}},
      {"area right of the origin", area(1920, 50, 2880, 1750, 2), 73, {4574, 1574}},
      {"area smaller than stage and margin", area(100, 200, 300, 300), 292, {100, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(default_pet_physical_position_in_work_area(c.area, c.side, c.side), c.want);
  }
}

TEST(DefaultPetPosition, UsesTheMainWindowsMonitorElseThePrimaryOne) {
  test::AppFixture f;
  f.desktop_.set_monitors({kLeft, kRight}, 0);
  test::FakeWindow main;
  main.position = {2400, 300};
  f.desktop_.add_window("main", main);
  // The main window at x 2400 lies on the right monitor, so the dense case's 2216 shifts by that
  // monitor's 1920 origin.
  EXPECT_EQ(*default_pet_physical_position(f.app(), 292, 292), PhysicalPosition(2216 + 1920, 1136));

  f.desktop_.current_monitor_error = "monitor query failed"; // ignored: the primary serves
  EXPECT_EQ(*default_pet_physical_position(f.app(), 146, 146), PhysicalPosition(1734, 894));

  f.desktop_.current_monitor_error.reset();
  // With no main window to follow, the primary is used just as when its query fails.
  f.desktop_.remove_window("main");
  EXPECT_EQ(*default_pet_physical_position(f.app(), 146, 146), PhysicalPosition(1734, 894));
}

// An error and an absent monitor are different results: the first has no value, the second is a
// success holding nullopt. Callers must check both before using a position.
TEST(DefaultPetPosition, APrimaryQueryErrorFailsEvenWithTheMainWindowsMonitorAndNoMonitorIsNone) {
  test::AppFixture f;
  f.desktop_.set_monitors({kLeft, kRight}, 0);
  f.desktop_.add_window("main");
  f.desktop_.primary_error = "no primary";
  auto failed = default_pet_physical_position(f.app(), 292, 292);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no primary");

  f.desktop_.primary_error.reset();
  f.desktop_.set_monitors({}, std::nullopt);
  auto none = default_pet_physical_position(f.app(), 292, 292);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(*none, std::nullopt);
}

// A saved stage that still overlaps a work area is moved only as far as needed to fit, on each
// axis separately. One that overlaps none gives nullopt, leaving the caller to choose another
// place. At y 1000 on the left monitor, the lowest fitting top is 32 + 1048 − 146 = 934.
TEST(RestoredPetPosition, KeepsTouchingStagesAndPullsThemInside) {
  const WorkAreas areas = work_areas_of({kLeft, kRight});
  const struct {
    const char* name;
    std::int32_t x;
    std::int32_t y;
    double side;
    std::optional<PhysicalPosition> want;
  } cases[] = {
      {"wholly inside stays", 300, 400, 146, PhysicalPosition{300, 400}},
      {"half under the top panel comes down", 300, 10, 146, PhysicalPosition{300, 32}},
      {"half off the dense monitor's right edge comes left", 4600, 600, 146,
       PhysicalPosition{4800 - 292, 600}},
      {"off the bottom of the left monitor comes up", 100, 1000, 146, PhysicalPosition{100, 934}},
      {"taller than the area: pinned to its top", -500, 40, 1200, PhysicalPosition{0, 32}},
      {"wholly outside every area", 5000, 100, 146, std::nullopt},
      {"above every area", 100, -500, 146, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(restored_pet_physical_position_in_work_areas(areas, c.x, c.y, c.side, c.side),
              c.want);
  }
}

TEST(PreferredPetPosition, RestoresTheSavedPlaceElseFallsBackToTheDefault) {
  test::AppFixture f;
  f.desktop_.set_monitors({kLeft, kRight}, 0);
  EXPECT_EQ(*preferred_pet_physical_position(f.app(), std::nullopt, 146, 146),
            PhysicalPosition(1734, 894));
  EXPECT_EQ(*preferred_pet_physical_position(f.app(), app::PetWindowPosition{300, 10}, 146, 146),
            PhysicalPosition(300, 32));
  // The stage would span x −900 to −754, touching no area, so the saved place is dropped for the
  // default.
  EXPECT_EQ(*preferred_pet_physical_position(f.app(), app::PetWindowPosition{-900, 10}, 146, 146),
            PhysicalPosition(1734, 894));

  // Failing to list the monitors is reported as an error; it does not count as a saved place that
  // is off screen.
  f.desktop_.monitors_error = "monitors unavailable";
  auto failed = preferred_pet_physical_position(f.app(), app::PetWindowPosition{300, 10}, 146, 146);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "monitors unavailable");
}

// The input is where the stage should be and the result is where its window must go. The offset is
// found in points, then multiplied by the factor of the area chosen for the stage. At half size it
// is (73, 88) points, which is (146, 176) pixels at factor 2. With the menu open it is (116, 340)
// points, or (232, 680) pixels.
TEST(PetWindowPositionForStage, SubtractsTheStageOffsetInTheChosenAreasPixels) {
  const WorkAreas areas = work_areas_of({kLeft, kRight});
  const struct {
    const char* name;
    std::int32_t x;
    std::int32_t y;
    bool menu;
    bool tutorial;
    // The pet's size scale, separate from the monitor's factor named in the case titles.
    double scale;
    PhysicalPosition want;
  } cases[] = {
      {"plain, factor 1", 500, 500, false, false, 1, {500, 412}},
      {"plain half size, factor 2", 2500, 600, false, false, 0.5, {2500 - 146, 600 - 176}},
      {"skill menu, factor 2", 2500, 800, true, false, 1, {2500 - 232, 800 - 680}},
      {"skill tutorial at the smallest scale", 500, 500, false, true, 0.25, {390, 359}},
      {"menu wins over the tutorial", 500, 800, true, true, 1, {384, 460}},
      {"on no area the factor is 1", 9000, 9000, false, false, 0.5, {8927, 8912}},
      {"saturates at the 32-bit limit", kI32Min, kI32Min, true, false, 1, {kI32Min, kI32Min}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        pet_window_position_for_stage_in_work_areas(areas, c.x, c.y, c.menu, c.tutorial, c.scale),
        c.want);
  }
}

TEST(MonitorForVisiblePetStage, FollowsTheStageNotTheWindow) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  state.skill_menu_open = true; // 408 × 632 with the stage in its bottom-right corner
  f.desktop_.set_monitors({kLeft, kRight}, 0);
  test::FakeWindow pet;
  // The window spans x 1700 to 2108, with 220 of its 408 pixels on the left monitor. The stage
  // begins 116 pixels in, at 1816, so 188 of its 292 pixels are on the right one.
  pet.position = {1700, 300}; // the window mostly on the left monitor, its stage mostly right
  pet.size = {408, 632};
  f.desktop_.add_window("pet", pet);
  // Checks at each desktop call that the state's window locks are free, so the function must copy
  // what it needs and release them before querying. The hook stays in place for the later calls in
  // this test.
  f.desktop_.on_call = [&](std::string_view call) {
    EXPECT_TRUE(test::window_locks_free(state)) << call;
  };
  auto chosen = monitor_for_visible_pet_stage(f.app(), state, "pet");
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_EQ(*chosen, kRight);

  // The window drawn at twice the layout's size still has its stage located by ratio.
  f.desktop_.window("pet").scale_factor = 2;
  // Doubled, the stage starts 232 pixels in and spans x 1732 to 2316, mostly on the right monitor.
  // From x 1000 it spans 1232 to 1816, wholly on the left.
  f.desktop_.window("pet").position = {1500, 100};
  EXPECT_EQ(*monitor_for_visible_pet_stage(f.app(), state, "pet"), kRight);
  f.desktop_.window("pet").position = {1000, 100};
  EXPECT_EQ(*monitor_for_visible_pet_stage(f.app(), state, "pet"), kLeft);
}

TEST(MonitorForVisiblePetStage, FallsBackToTheWindowsMonitorThenThePrimary) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  f.desktop_.set_monitors({kLeft, kRight}, 0);
  test::FakeWindow pet;
  pet.position = {2400, 300};
  // Only reading the geometry fails; the window's current monitor can still be queried, so that
  // answers, and the failure is logged rather than returned.
  pet.read_error = "geometry unavailable";
  f.desktop_.add_window("pet", pet);
  {
    test::LogCapture log;
    EXPECT_EQ(*monitor_for_visible_pet_stage(f.app(), state, "pet"), kRight);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[wellness] failed to select display from "
                                                    "visible pet geometry; falling back: "
                                                    "geometry unavailable"});
  }

  // Off every work area: no line, the window's own monitor (none here), then the primary.
  f.desktop_.window("pet").read_error.reset();
  f.desktop_.window("pet").position = {-5000, 300};
  {
    test::LogCapture log;
    EXPECT_EQ(*monitor_for_visible_pet_stage(f.app(), state, "pet"), kLeft);
    EXPECT_TRUE(log.lines().empty());
  }

  // The window is still off every area, so this query is needed, and its error is returned. The
  // default position differs: there the same error is ignored and the primary serves.
  f.desktop_.current_monitor_error = "monitor query failed";
  auto failed = monitor_for_visible_pet_stage(f.app(), state, "pet");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "monitor query failed");
}

} // namespace
} // namespace zorlan::windows
