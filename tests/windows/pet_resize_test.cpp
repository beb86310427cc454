/*
 * Checks that a change of scale or layout resizes the pet window around the centre of its stage,
 * the part of the window whose place is stored. A test sets up a monitor, a window in its old size
 * and settings that hold the new scale, then calls the resize directly or through the scale
 * setting. The plain layout changes the desktop window at once, while the menu and tutorial
 * layouts go through a covered surface and a lease. Window positions and stored places are in
 * pixels; layouts and panel frames are in points.
 */
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "pet_window_fixture.h"
#include "state_helpers.h"
#include "windows/pet_resize.h"
#include "windows/pet_settings.h"
#include "windows/pet_window_operation.h"

#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

using platform::PanelFrame;
using platform::PhysicalPosition;
using platform::PhysicalRect;

// At factor 2 this is 2560 × 1440 points, large enough that the edges do not affect the tests that
// use it.
const platform::Monitor kRetina =
    test::monitor("wide", PhysicalRect{0, 0, 5120, 2880}, PhysicalRect{0, 50, 5120, 2830}, 2);

class PetResizeTest : public test::PetWindowFixture, public testing::Test {
protected:
  // Sets the scale to be reached. The window added by the test keeps its own size, and that size
  // stands for the scale before the change.
  app::AppState& state(double scale) {
    app::Settings settings;
    settings.pet_scale = scale;
    return manage(settings);
  }
  // The stage's centre in points, from the window's frame and the plain layout at `scale`.
  static std::pair<double, double> stage_centre(const test::FakeWindow& window, double f,
                                                double scale) {
    // Pixels are divided by the factor before the layout's points are added. For the window at
    // (500, 250) and scale 1 this gives 500 + 0 + 146 = 646 and 250 + 88 + 146 = 484.
    const PetWindowLayout layout = pet_window_layout(scale, false, false);
    return {window.position.x / f + layout.stage_x + layout.stage_width / 2,
            window.position.y / f + layout.stage_y + layout.stage_height / 2};
  }
};

TEST_F(PetResizeTest, APlainResizeKeepsTheStageCentreWhereItWas) {
  desktop_.set_monitors({kRetina});
  add_pet(500, 250, 292, 380, 2);
  app::AppState& s = state(1);
  const auto before = stage_centre(desktop_.window("pet"), 2, 1);

  // This changes the setting alone; the window keeps its old size until the resize below.
  ASSERT_TRUE(app::update_settings(app(), s, [](app::Settings& v) { v.pet_scale = 0.5; }).ok());
  auto stage = apply_pet_window_size_inner(app(), s, hooks_);
  ASSERT_TRUE(stage.ok()) << stage.error();
  const test::FakeWindow& pet = desktop_.window("pet");
  // At 0.5 the stage is 146 wide and starts at (73, 88), so its centre is (146, 161) inside the
  // window. Keeping (646, 484) puts the window at 646 - 146 = 500 and 484 - 161 = 323.
  EXPECT_EQ(pet.size, (platform::LogicalSize{292, 234}));
  EXPECT_EQ(pet.position, PhysicalPosition(1000, 646)); // (500, 323) in points
  EXPECT_EQ(stage_centre(pet, 2, 0.5), before);
  EXPECT_EQ(before, std::make_pair(646.0, 484.0));
  ASSERT_TRUE(stage->has_value());
  // The call returns the stage's top-left in pixels, the form in which the place is stored: the
  // offsets 73 and 88 are doubled.
  EXPECT_EQ(**stage, PhysicalPosition(1000 + 146, 646 + 176));
  EXPECT_EQ(surface_.captures, 0); // the plain layout needs no cover
}

TEST_F(PetResizeTest, APlainResizeKeepsTheStageOnItsWorkArea) {
  struct Case {
    const char* name;
    platform::Monitor monitor;
    PhysicalPosition window; // before, at factor 1
    double scale;
    PhysicalPosition expected;
  };
  // At 1.8 the stage is 525.6 points wide and the window 526 × 614 after rounding. The stage grows
  // by 233.6, half of it on each side, so without a limit the window moves 116.8, rounded to 117,
  // up and left. In the narrow case its top ends at -17: the stage is what must stay on the area,
  // not the empty part above it.
  const Case cases[] = {
      // Growing at the right edge would push the stage off the area: it stops at the edge.
      {"right edge",
       test::monitor("a", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
       {1920 - 292, 400},
       1.8,
       {1920 - 526, 400 - 117}},
      // Growing at the bottom edge: the window's bottom stays on the area.
      {"bottom edge",
       test::monitor("a", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
       {800, 1040 - 380},
       1.8,
       {800 - 117, 1040 - 614}},
      // An area narrower than the stage: the stage's left edge is the area's.
      {"narrow area",
       test::monitor("a", {0, 0, 400, 1080}, {0, 0, 400, 1080}),
       {100, 100},
       1.8,
       {0, 100 - 117}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own fixture, so no window or setting carries over from the case before.
    test::PetWindowFixture f;
    f.desktop_.set_monitors({c.monitor});
    f.add_pet(c.window.x, c.window.y, 292, 380, 1);
    app::Settings settings;
    settings.pet_scale = c.scale;
    app::AppState& s = f.manage(settings);
    ASSERT_TRUE(apply_pet_window_size_inner(f.app(), s, f.hooks_).ok());
    EXPECT_EQ(f.desktop_.window("pet").position, c.expected);
  }
}

TEST_F(PetResizeTest, AnUnreadableWindowIsResizedWithoutBeingMoved) {
  desktop_.set_monitors({kRetina});
  add_pet(500, 250, 292, 380, 2);
  desktop_.window("pet").read_error = "gone";
  app::AppState& s = state(0.5);
  auto stage = apply_pet_window_size_inner(app(), s, hooks_);
  ASSERT_TRUE(stage.ok()) << stage.error();
  // Without a position the stage can't be located, so none is returned and the caller has nothing
  // to store. The size is still set.
  EXPECT_FALSE(stage->has_value());
  EXPECT_EQ(desktop_.changes(), std::vector<std::string>{"set_size pet 292x234"});

  // Without a pet window there is nothing to resize and nothing to report.
  desktop_.remove_window("pet");
  auto none = apply_pet_window_size_inner(app(), s, hooks_);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST_F(PetResizeTest, TheSkillMenuResizesBehindTheGeometryCover) {
  desktop_.set_monitors({kRetina});
  add_pet(500, 250, 408, 632, 2); // the menu layout at scale 1
  // The window has the menu size for scale 1 and the setting says 0.5, so the old scale has to
  // come from the window. The stage's centre is at (762, 736), and taking off 73 + 73 and 170 + 73
  // gives the new corner (616, 493).
  app::AppState& s = state(0.5);
  s.skill_menu_open = true;

  auto stage = apply_pet_window_size_inner(app(), s, hooks_);
  ASSERT_TRUE(stage.ok()) << stage.error();
  // To the menu layout at 0.5 (292 × 316, stage at 73, 170, side 146) around the same centre.
  EXPECT_EQ(surface_.pet, (PanelFrame{616, 493, 292, 316}));
  // The resize does not take the cover away itself. It hands the lease to the release hook, and
  // the lease is still active at this point.
  ASSERT_EQ(hooks_.releases.size(), 1U);
  ASSERT_TRUE(hooks_.releases[0].has_value());
  EXPECT_TRUE(leases_.snapshot_lease_is_active(2, *hooks_.releases[0]));
  ASSERT_TRUE(stage->has_value());
  EXPECT_EQ(**stage, PhysicalPosition(1232 + 146, 986 + 340));
}

TEST_F(PetResizeTest, AnUnreadableMenuSizeTakesTheStoredScaleAsTheOldOne) {
  desktop_.set_monitors({kRetina});
  add_pet(500, 250, 292, 316, 2);
  // The old scale is normally worked out from the window's size. When that can't be read, the
  // stored 0.5 stands in for it, which fits this 292 × 316 window.
  desktop_.window("pet").size_read_error = "no size";
  app::AppState& s = state(0.5);
  s.skill_menu_open = true;
  ASSERT_TRUE(apply_pet_window_size_inner(app(), s, hooks_).ok());
  // From and to are the same layout: nothing moves.
  EXPECT_EQ(surface_.pet, (PanelFrame{500, 250, 292, 316}));
}

TEST_F(PetResizeTest, TheTutorialRemembersTheScaleItIsNowDrawnAt) {
  desktop_.set_monitors({kRetina});
  add_pet(500, 250, 292, 380, 2); // the tutorial layout at scale 1
  app::AppState& s = state(0.25);
  s.skill_tutorial_open = true;
  **s.skill_tutorial_pet_scale.lock() = 1.0;

  // The old centre is at y = 250 + 380 - 146 = 484. The new stage is 73 high at the bottom of a
  // 214 window, so the window's top is 484 + 36.5 - 214 = 306.5.
  ASSERT_TRUE(apply_pet_window_size_inner(app(), s, hooks_).ok());
  // 292 × 214, the stage (side 73) centred at the bottom, its centre where it was.
  EXPECT_EQ(surface_.pet, (PanelFrame{500, 250 + 380 - 214 - 146 + 36.5, 292, 214}));
  EXPECT_EQ(**s.skill_tutorial_pet_scale.lock(), 0.25);
}

TEST_F(PetResizeTest, RefusedGeometryKeepsTheFrameAndTheTutorialScale) {
  desktop_.set_monitors({kRetina});
  add_pet(500, 250, 292, 380, 2);
  app::AppState& s = state(0.5);
  s.skill_tutorial_open = true;
  **s.skill_tutorial_pet_scale.lock() = 1.0;

  // A video handoff in progress blocks the change of geometry, so the resize must be refused
  // before the frame or the remembered scale is touched.
  ASSERT_GT(leases_.begin_video_handoff(0, 1, 292.0 / 380.0), 0);
  auto blocked = apply_pet_window_size_inner(app(), s, hooks_);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), kGeometryBlockedByHandoff);

  // A second fixture with no handoff, so that the refusal here comes from the failed capture.
  test::PetWindowFixture other;
  other.desktop_.set_monitors({kRetina});
  other.add_pet(500, 250, 292, 380, 2);
  other.surface_.capture_fails = true;
  app::Settings settings;
  settings.pet_scale = 0.5;
  app::AppState& t = other.manage(settings);
  t.skill_menu_open = true;
  auto uncovered = apply_pet_window_size_inner(other.app(), t, other.hooks_);
  ASSERT_FALSE(uncovered.ok());
  EXPECT_EQ(uncovered.error(), kGeometryCoverUnavailable);

  EXPECT_EQ(surface_.pet, (PanelFrame{500, 250, 292, 380}));
  EXPECT_EQ(**s.skill_tutorial_pet_scale.lock(), 1.0);
  EXPECT_TRUE(hooks_.releases.empty());
}

TEST_F(PetResizeTest, AGuardedChangeNeedsThePosition) {
  add_pet(500, 250, 292, 380, 2);
  desktop_.window("pet").read_error = "gone";
  const PetWindowLayout from = pet_window_layout(1, true, false);
  const PetWindowLayout to = pet_window_layout(0.5, true, false);
  // This call and the one below differ in the last argument but one, which asks for the guard. A
  // guarded change must know where the window is, so an unreadable position is an error here.
  auto guarded =
      resize_pet_window_for_layout(app(), "pet", from, to, std::nullopt, true, true, false);
  ASSERT_FALSE(guarded.ok());
  EXPECT_EQ(guarded.error(), kGuardedPositionUnavailable);

  // Unguarded, the size alone is set and no lease is taken.
  auto plain =
      resize_pet_window_for_layout(app(), "pet", from, to, std::nullopt, true, false, false);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_FALSE(plain->lease_generation.has_value());
  // One entry for the two calls: the guarded one refused before it changed the size.
  EXPECT_EQ(desktop_.changes(), std::vector<std::string>{"set_size pet 292x316"});
}

TEST_F(PetResizeTest, AScaleChangeIsStoredEvenWhenTheWindowIsBusy) {
  desktop_.set_monitors({kRetina});
  add_pet(500, 250, 292, 380, 2);
  app::AppState& s = state(1);
  ASSERT_TRUE(enter_pet_window_phase(s, PetWindowOperationPhase::Dragging).ok());

  auto answer = set_pet_scale(app(), s, hooks_, 0.5);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->settings.pet_scale, 0.5);
  EXPECT_EQ(app::parse_settings(test::read_text(settings_file()))->pet_scale, 0.5);
  EXPECT_EQ(emitter_.events().back().event, "settings://changed");
  // The drag owns the window, so it keeps its size for scale 1 although the new scale is already
  // stored, written and announced.
  EXPECT_EQ(desktop_.window("pet").size, (platform::LogicalSize{292, 380}));

  // The drag's end hands the resize over.
  auto next = finish_pet_window_mutation(s);
  ASSERT_TRUE(next.ok());
  ASSERT_TRUE(next->has_value());
  // The three layers are told apart: the call succeeded, there is work waiting, and that work
  // includes the resize.
  EXPECT_TRUE((*next)->resize.has_value());
}

TEST_F(PetResizeTest, AScaleChangeResizesAndStoresTheNewStagePosition) {
  desktop_.set_monitors({kRetina});
  add_pet(500, 250, 292, 380, 2);
  app::AppState& s = state(1);
  auto answer = set_pet_scale(app(), s, hooks_, 0.5);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(desktop_.window("pet").size, (platform::LogicalSize{292, 234}));
  const auto stored = app::current_settings(s)->pet_position;
  ASSERT_TRUE(stored.has_value());
  // The stage's place in pixels: (500 + 73) × 2 = 1146 and (323 + 88) × 2 = 822.
  EXPECT_EQ(*stored, (app::PetWindowPosition{1146, 822}));
  EXPECT_TRUE(test::window_locks_free(s));

  // A refused resize keeps the scale and leaves the resize queued.
  s.skill_menu_open = true;
  // The open menu sends the next resize through the covered path, where this handoff blocks it.
  ASSERT_GT(leases_.begin_video_handoff(0, 1, 0.5), 0);
  auto blocked = set_pet_scale(app(), s, hooks_, 0.75);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), kGeometryBlockedByHandoff);
  // An error from this call does not mean that the old scale is still in force: the setting is
  // changed first and is not taken back.
  EXPECT_EQ(app::current_settings(s)->pet_scale, 0.75);
  EXPECT_TRUE((*s.pet_window_operation.lock())->pending_resize.has_value());
}

} // namespace
} // namespace zorlan::windows
