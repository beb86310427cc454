/*
 * Drives create_pet_window against a fake desktop and checks what a finished or failed creation
 * leaves behind. The create helper passes in a builder that records the requested spec and adds a
 * fake pet window; creation then does the placing, and the tests compare the window, the settings
 * file and the log. The later tests send page-load and move events to the created window and check
 * the flags and locked values in AppState. Work queued for the main thread runs when a test calls
 * run_pending, so checks on its effects come after that call.
 */
#include "app/locale_config.h"
#include "app/settings_json.h"
#include "pet_window_fixture.h"
#include "state_helpers.h"
#include "support/log_capture.h"
#include "windows/pet_window_creation.h"

#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalRect;

// The work area is 40 pixels shorter than the screen, so the expected places below count up from
// 1040 and not from 1080.
const platform::Monitor kScreen =
    test::monitor("screen", PhysicalRect{0, 0, 1920, 1080}, PhysicalRect{0, 0, 1920, 1040});

// Kept apart from testing::Test so that a test can also build instances of its own, as the table
// of failing steps does for each case.
class PetWindowCreation : public test::PetWindowFixture {
public:
  // Builds the pet window on the fake desktop where the desktop puts new windows.
  core::Status create(app::AppState& state) {
    return create_pet_window(app(), state, hooks_, [this](const PetWindowSpec& spec) {
      specs_.push_back(spec);
      // The spec is recorded before this check, so a refused build still shows what was asked for,
      // but no window is added.
      if (build_error_) {
        return core::Status(core::err(*build_error_));
      }
      // The corner (10, 10) differs from each computed place in these tests, so a window still
      // there was not moved.
      add_pet(10, 10, spec.inner_size.width, spec.inner_size.height, 1);
      // Set after add_pet because the window has to exist first; creation's own move then meets
      // the error.
      desktop_.window("pet").move_error = move_error_;
      return core::Status();
    });
  }
  // Reads the place back from disk, not from the state in memory. The settings file must exist and
  // parse, since the result is dereferenced unchecked.
  std::optional<app::PetWindowPosition> file_position() const {
    return app::parse_settings(test::read_text(settings_file()))->pet_position;
  }

  std::vector<PetWindowSpec> specs_;
  std::optional<std::string> build_error_;
  std::optional<std::string> move_error_;
};

class PetWindowCreationTest : public PetWindowCreation, public testing::Test {};

TEST_F(PetWindowCreationTest, BuildsAHiddenClickThroughPanelAtTheDefaultPlace) {
  desktop_.set_monitors({kScreen});
  app::Settings settings;
  settings.pet_scale = 0.5;
  settings.locale = "ja";
  app::AppState& state = manage(settings);

  ASSERT_TRUE(create(state).ok());
  ASSERT_EQ(specs_.size(), 1U);
  EXPECT_EQ(specs_[0].label, "pet");
  EXPECT_EQ(specs_[0].page_query, "pet");
  EXPECT_EQ(specs_[0].title, app::locale_config::window_title("ja", "pet"));
  // At scale 0.5 the stage is 292 * 0.5 = 146 on a side. The height is 88 + 146 = 234, while the
  // width stays at 292.
  EXPECT_EQ(specs_[0].inner_size, (platform::LogicalSize{292, 234}));

  const test::FakeWindow& pet = desktop_.window("pet");
  EXPECT_FALSE(pet.visible);
  EXPECT_TRUE(pet.ignores_cursor);
  // Once it takes the pointer, its clear pixels still let clicks through; no hints yet.
  EXPECT_EQ(pet.drawn_pointer_hints, std::vector<platform::LogicalRect>{});
  EXPECT_TRUE(pet.all_workspaces);
  EXPECT_EQ(pet.background, (platform::Color{0, 0, 0, 0}));
  // The stage 40 points in from the work area's bottom-right corner; the window 73 to its
  // left and 88 above it.
  const PhysicalPosition stage{1920 - 40 - 146, 1040 - 40 - 146};
  // The stage lands at (1734, 854) and the window at (1661, 766). The window's right edge is then
  // at 1953, past the screen's 1920, while the stage itself ends 40 short of it.
  EXPECT_EQ(pet.position, PhysicalPosition(stage.x - 73, stage.y - 88));
  // The stage's corner is what gets stored, not the window's.
  EXPECT_EQ(file_position(), (app::PetWindowPosition{stage.x, stage.y}));
  // The idle cover is ordered in over the pet.
  EXPECT_TRUE(surface_.cover_ordered_in);
  // Without a pet to show, the decision keeps it hidden.
  desktop_.manual_main_thread().run_pending();
  EXPECT_FALSE(desktop_.window("pet").visible);
}

// A poisoned lock does not stop the build: the stored scale of 0.5 is ignored in favour of 1, and
// the window is in place although creation reports an error at its end.
TEST_F(PetWindowCreationTest, APoisonedSettingsLockBuildsAtTheDefaults) {
  desktop_.set_monitors({kScreen});
  app::Settings settings;
  settings.pet_scale = 0.5;
  app::AppState& state = manage(settings);
  test::poison(state.settings);
  test::LogCapture log;
  // The window is built and placed at the defaults; the visibility decision that ends creation
  // cannot read the settings either.
  auto created = create(state);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), core::kPoisonedLock);
  // Storing the place goes through the poisoned lock, which only logs.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[pet-position] failed to persist initial "
                                                  "window position: poisoned lock: another task "
                                                  "failed inside"});
  EXPECT_EQ(specs_[0].inner_size, (platform::LogicalSize{292, 380}));
  // At scale 1 the stage fills the window's width, so no side margin is subtracted: x is 1588. The
  // stage's top at 708 less the 88 above it gives y = 620.
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(1920 - 40 - 292, 1040 - 40 - 380));
}

// With no work area to measure from, creation succeeds without a move and without writing a
// settings file.
TEST_F(PetWindowCreationTest, WithoutAMonitorTheWindowStaysWhereTheDesktopPutIt) {
  app::AppState& state = manage(app::Settings{});
  ASSERT_TRUE(create(state).ok());
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(10, 10));
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

// Each case breaks one step and expects that step's own error text to come back unchanged.
TEST_F(PetWindowCreationTest, EachFailingStepStopsCreationWithItsText) {
  struct Case {
    const char* name;
    std::function<void(PetWindowCreation&)> arrange;
    std::string expected;
  };
  const Case cases[] = {
      {"build", [](PetWindowCreation& t) { t.build_error_ = "no display"; }, "no display"},
      {"no pet panel", [](PetWindowCreation& t) { t.pet_panel_.target = nullptr; },
       kFrameConstraintsUnavailable},
      {"cover not shown", [](PetWindowCreation& t) { t.surface_.cover_fails_to_show = true; },
       kSnapshotPanelUnavailable},
      {"cursor panel", [](PetWindowCreation& t) { t.hooks_.cursor_panel_ready = false; },
       kSkillCursorPanelUnavailable},
      {"move", [](PetWindowCreation& t) { t.move_error_ = "move refused"; }, "move refused"},
      {"visibility",
       [](PetWindowCreation& t) { test::poison(t.app().state().pet_visibility_writer); },
       core::kPoisonedLock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case keeps one case's broken panel, hook or poisoned lock out of
    // the next.
    PetWindowCreation t;
    t.desktop_.set_monitors({kScreen});
    app::AppState& state = t.manage(app::Settings{});
    // Has to follow manage, because the visibility case reaches into the managed state to poison
    // its lock.
    c.arrange(t);
    auto created = t.create(state);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), c.expected);
  }
}

TEST_F(PetWindowCreationTest, APageLoadStartsThePetPageAfresh) {
  app::AppState& state = manage(app::Settings{});
  ASSERT_TRUE(create(state).ok());
  // Runs what creation queued first, so that the effects checked below come from the page load.
  desktop_.manual_main_thread().run_pending();
  state.pet_input_ready = true;
  state.skill_cursor_active = true;
  **state.skill_away_request.lock() = "away-1";
  // Creation left click-through on; it is switched off here so that finding it on again proves the
  // reload did it.
  ASSERT_TRUE(desktop_.set_ignore_cursor_events("pet", false).ok());
  const std::uint64_t generation = (*state.pet_bootstrap_recovery.lock())->generation();

  desktop_.send_event({"pet", platform::WindowPageLoadStarted{}});
  desktop_.send_event({"main", platform::WindowPageLoadStarted{}}); // not the pet's page
  desktop_.manual_main_thread().run_pending();

  EXPECT_FALSE(state.pet_input_ready);
  EXPECT_FALSE(state.skill_cursor_active);
  EXPECT_FALSE((*state.skill_away_request.lock())->has_value());
  EXPECT_TRUE(desktop_.window("pet").ignores_cursor);
  EXPECT_EQ(hooks_.ask_refreshes, 1);
  EXPECT_EQ(hooks_.cursors, std::vector<std::optional<std::string>>{std::nullopt});
  auto recovery = state.pet_bootstrap_recovery.lock();
  EXPECT_EQ((*recovery)->generation(), generation + 1);
  EXPECT_EQ((*recovery)->last_page_load(), clock_.monotonic());
}

// The four failing steps each log one line and the next one still runs. The log is compared as a
// whole, so the order of the steps is fixed too.
TEST_F(PetWindowCreationTest, APageLoadRunsEveryStepWhateverFails) {
  app::AppState& state = manage(app::Settings{});
  ASSERT_TRUE(create(state).ok());
  test::poison(state.pet_renderer_readiness);
  test::poison(state.skill_away_request);
  hooks_.cursor_error = "no cursor";
  state.pet_input_ready = true;
  desktop_.remove_window("pet"); // click-through cannot be set any more
  test::LogCapture log;

  desktop_.send_event({"pet", platform::WindowPageLoadStarted{}});
  desktop_.manual_main_thread().run_pending();

  EXPECT_FALSE(state.pet_input_ready);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "[pet-window] failed to clear reloading renderer state: poisoned "
                "lock: another task failed inside",
                "[pet-window] failed to restore the native cursor on reload: no cursor",
                "[pet-window] failed to clear timed-away gate: poisoned lock: another "
                "task failed inside",
                "[pet-window] failed to enable reload click-through: window not "
                "found: pet"}));
}

TEST_F(PetWindowCreationTest, AMoveDuringADragRecordsWhereTheStageWent) {
  app::Settings settings;
  settings.pet_scale = 0.5;
  app::AppState& state = manage(settings);
  ASSERT_TRUE(create(state).ok());
  // Set after creation, because the builder adds the window with factor 1. From here a point
  // counts as two pixels: 100 + 73 * 2 = 246 and 100 + 88 * 2 = 276.
  desktop_.window("pet").scale_factor = 2;
  auto dragged_to = [&](PhysicalPosition window) {
    desktop_.send_event({"pet", platform::WindowMoved{window}});
    desktop_.manual_main_thread().run_pending();
    return (*state.pet_window_operation.lock())->drag_stage_position;
  };

  EXPECT_EQ(dragged_to({100, 100}), std::nullopt); // not dragging
  (*state.pet_window_operation.lock())->phase = app::PetWindowOperationPhase::Dragging;
  // Plain layout at 0.5: the stage at (73, 88) points, twice that in pixels.
  EXPECT_EQ(dragged_to({100, 100}), (app::PetWindowPosition{246, 276}));
  // The skill menu's layout at the stored scale: (73, 170).
  state.skill_menu_open = true;
  // With both flags set the menu's layout wins, so y becomes 100 + 170 * 2 = 440. In the last
  // check x has only 47 left below the 32-bit maximum, less than the 146 to be added.
  state.skill_tutorial_open = true;
  EXPECT_EQ(dragged_to({100, 100}), (app::PetWindowPosition{246, 440}));
  // Sums saturate instead of wrapping.
  EXPECT_EQ(dragged_to({2147483600, 100}), (app::PetWindowPosition{2147483647, 440}));
}

} // namespace
} // namespace zorlan::windows
