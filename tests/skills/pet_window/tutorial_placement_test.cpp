// From the tutorial button to a desktop point, from there to the stage's place, and the move
// of the pet window to the tutorial's monitor.

#include "skills/pet_window/skill_menu.h"
#include "skills/pet_window/tutorial_placement.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_resize.h"
#include "windows/pet_window_fixture.h"
#include "windows/pet_window_operation.h"
#include "windows/state_helpers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>

namespace zorlan::skills {
namespace {

using platform::PhysicalPosition;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each row gives the page point, the viewport size, the main window's size and the factor; the
// window's corner is fixed at (100, 50) in the call below. For the right edge, 800 of 800 across
// 1600 px gives 100 + 1600 = 1700, and 1700 / 2 = 850; 300 of 600 down 1200 px gives 50 + 600 =
// 650, and 650 / 2 = 325. A point on the edge still counts as on the page, while 601 of 600 does
// not.
TEST(SkillTutorialAnchorPosition, ValidatesThePageAnchorAndTheMainWindow) {
  const struct {
    const char* name;
    SkillTutorialAnchor anchor;
    std::uint32_t width;
    std::uint32_t height;
    double k;
    std::optional<DesktopPoint> want; // none: invalid
  } cases[] = {
      {"the right edge", {800, 300, 800, 600}, 1600, 1200, 2, DesktopPoint{850, 325}},
      {"the top-left corner", {0, 0, 800, 600}, 1600, 1200, 2, DesktopPoint{50, 25}},
      {"no viewport height", {10, 0, 800, 0}, 1600, 1200, 2, std::nullopt},
      {"no viewport width", {0, 10, 0, 600}, 1600, 1200, 2, std::nullopt},
      {"left of the page", {-1, 10, 800, 600}, 1600, 1200, 2, std::nullopt},
      {"below the page", {10, 601, 800, 600}, 1600, 1200, 2, std::nullopt},
      {"not a number", {kNaN, 10, 800, 600}, 1600, 1200, 2, std::nullopt},
      {"infinite height", {10, 10, 800, kInf}, 1600, 1200, 2, std::nullopt},
      {"no window width", {10, 10, 800, 600}, 0, 1200, 2, std::nullopt},
      {"scale zero", {10, 10, 800, 600}, 1600, 1200, 0, std::nullopt},
      {"scale not a number", {10, 10, 800, 600}, 1600, 1200, kNaN, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto point = skill_tutorial_anchor_position(c.anchor, 100, 50, c.width, c.height, c.k);
    if (c.want) {
      ASSERT_TRUE(point.ok()) << point.error();
      EXPECT_EQ(*point, *c.want);
    } else {
      ASSERT_FALSE(point.ok());
      // A bad page point, viewport, window size or factor all end in this one error, so a caller
      // cannot tell them apart.
      EXPECT_EQ(point.error(), kInvalidButtonAnchor);
    }
  }
  // The input is valid here, but 2147483000 + 4000000000 = 6147483000 exceeds the 32-bit maximum
  // of 2147483647. That has its own error instead of a wrapped or clamped point.
  auto beyond = skill_tutorial_anchor_position({800, 0, 800, 600}, 2147483000, 0, 4000000000u, 10, 1);
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error(), kAnchorOutsideDesktop);
  // The lowest 32-bit value is still a desktop position. It is written as a subtraction because
  // 2147483648 does not fit an int.
  auto lowest = skill_tutorial_anchor_position({0, 0, 800, 600}, -2147483647 - 1, 0, 10, 10, 1);
  EXPECT_TRUE(lowest.ok());
}

// The stage is 292 px wide and high and is centred on the anchor, so (1000, 500) gives 1000 - 146
// = 854 and 500 - 146 = 354. At (10, 10) the stage would start at (-136, -136) and the window at
// (-136, -224); pulling the window to (0, 0) leaves the stage at (0, 88).
TEST(SkillTutorialStagePosition, PulledOntoTheWorkAreaUnlessTheWindowLiesOutsideIt) {
  const app::MonitorWorkArea area{0, 0, 1920, 1040, 1};
  // With factor 2 an anchor at (0, 0) first puts the stage at (-146, -146) and the window from
  // (-292, -322) to (292, 146). That still overlaps the area, so the window is pulled to the
  // corner.
  const app::MonitorWorkArea retina{0, 0, 2880, 1800, 2};
  const struct {
    const char* name;
    PhysicalPosition anchor;
    app::MonitorWorkArea area;
    double scale;
    PhysicalPosition want;
  } cases[] = {
      {"centred", {1000, 500}, area, 1, {854, 354}},
      // The tutorial window (292 × 380, stage 88 below its top) is kept on the area.
      {"top-left corner", {10, 10}, area, 1, {0, 88}},
      {"bottom-right corner", {1915, 1035}, area, 1, {1920 - 292, 1040 - 292}},
      {"entirely outside", {5000, 5000}, area, 1, {4854, 4854}},
      // At factor 2 and scale 0.5 the stage is 292 px, the window 584 × 468 px with the
      // stage 146 px in and 176 px down.
      {"factor 2 corner", {0, 0}, retina, 0.5, {146, 176}},
      {"saturating", {std::numeric_limits<std::int32_t>::min(), 0}, area, 1,
       {std::numeric_limits<std::int32_t>::min(), -146}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Outside the area the plain centring stands: 5000 - 146 = 4854. The saturating row is outside
    // too, and its x stays at the minimum, since wrapping would throw the stage to the far right.
    EXPECT_EQ(skill_tutorial_stage_position_at_anchor(c.anchor, c.area, c.scale), c.want);
  }
}

class TutorialMoveTest : public test::PetWindowFixture, public testing::Test {
protected:
  // The pet window is made visible by hand, so each test starts with a pet on show.
  TutorialMoveTest() : state_(manage_with_local_pet()) { desktop_.window("pet").visible = true; }

  // The move, then its position write as the presentation finishes it.
  core::Result<bool> move(std::optional<PhysicalPosition> anchor) {
    // The move hands back the position to store through this argument, which may stay empty. A
    // failed write replaces the move's own result, so a test sees one error whichever of the two
    // stages failed.
    std::optional<windows::StoredPetPosition> position;
    auto moved =
        move_pet_to_skill_tutorial_monitor(app(), state_, hooks_, kArea, anchor, false, position);
    if (moved && position) {
      if (auto written = windows::finish_pet_position_write(state_, *position); !written) {
        return core::err(written.error());
      }
    }
    return moved;
  }
  std::vector<std::string> releases() {
    std::vector<std::string> out;
    for (const auto& e : emitter_.events()) {
      if (e.event == windows::kGeometrySnapshotReleaseEvent) {
        out.push_back(e.payload);
      }
    }
    return out;
  }
  app::PetWindowOperationPhase phase() {
    // The guard is a temporary that is released when the statement ends, so a later move can take
    // the same lock. A poisoned lock has no value to read here.
    return state_.pet_window_operation.lock().value()->phase;
  }

  const app::MonitorWorkArea kArea{0, 0, 1920, 1040, 1};
  app::AppState& state_;
};

TEST_F(TutorialMoveTest, APetAlreadyInPlaceIsNotTouched) {
  // Counted after the fixture's own setup, so a difference could only come from the move.
  const auto changes = desktop_.changes();
  auto moved = move(std::nullopt);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_FALSE(*moved);
  EXPECT_EQ(desktop_.changes(), changes);
  EXPECT_EQ(surface_.pet->x, 500);
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);
}

TEST_F(TutorialMoveTest, MovesTheStageToTheAnchorAndStoresIt) {
  auto moved = move(PhysicalPosition{1000, 500});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(*moved);
  // The settings hold the stage's corner while the desktop holds the window's, which lies 88 px
  // higher: 354 - 88 = 266.
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(854, 354 - 88));
  EXPECT_EQ(state_.settings.lock().value()->pet_position, (app::PetWindowPosition{854, 354}));
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);
  EXPECT_EQ(releases().size(), 1u); // the frame change's geometry lease
}

TEST_F(TutorialMoveTest, AnOpenMenuIsClosedFirstAndEveryLeaseIsReleased) {
  // The open menu gives the move a second geometry change to undo before the window can take its
  // plain 292 × 380 size.
  ASSERT_TRUE(set_pet_skill_menu_open(app(), state_, hooks_, true, std::nullopt).ok());
  auto moved = move(PhysicalPosition{1000, 500});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_FALSE(state_.skill_menu_open.load());
  EXPECT_EQ(desktop_.window("pet").size, (platform::LogicalSize{292, 380}));
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(854, 266));
  EXPECT_EQ(releases().size(), 2u); // the menu's close and the move
}

TEST_F(TutorialMoveTest, AMoveDuringADragFailsAndLeavesTheDrag) {
  // Only the phase is set, with no real drag behind it, which is enough for the move to find the
  // window taken. It must leave the phase alone, because the drag still owns it.
  state_.pet_window_operation.lock().value()->phase = app::PetWindowOperationPhase::Dragging;
  auto moved = move(PhysicalPosition{1000, 500});
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), windows::kPetWindowBusy);
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Dragging);
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(500, 300));
}

TEST_F(TutorialMoveTest, AFailedFrameChangeEndsTheMutation) {
  // The cover fails while the move already holds the operation; were the phase not put back to
  // Idle, later operations would find the window busy.
  surface_.cover_fails_to_show = true;
  auto moved = move(PhysicalPosition{1000, 500});
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), windows::kGeometryCoverUnavailable);
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);
}

TEST_F(TutorialMoveTest, AFailureAfterTheFrameChangeStillReleasesEveryLease) {
  ASSERT_TRUE(set_pet_skill_menu_open(app(), state_, hooks_, true, std::nullopt).ok());
  // Poisoned only after the menu is open, so that the failure falls in the move and not in the
  // setup.
  test::poison(state_.state_writer); // the position cannot be stored
  auto moved = move(PhysicalPosition{1000, 500});
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), core::kPoisonedLock);
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);
  // The same count as in the successful move with an open menu: the error path may not keep a
  // lease.
  EXPECT_EQ(releases().size(), 2u);
}

} // namespace
} // namespace zorlan::skills
