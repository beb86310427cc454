/*
 * Drives a pet window drag through fakes, from the button press to the place kept in settings,
 * with a clock that moves only when a test advances it. A drag claims the shared operation phase,
 * a poll or a direct report notices the release, and the end stores the stage's position and lets
 * a waiting resize run. The tests therefore set the pointer first, begin, change the window,
 * release, and then advance the clock before they look. Refusal, cancelling, failed reads and a
 * poisoned lock are covered too, and the last test reaches the same actions through the command
 * dispatcher.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "state_helpers.h"
#include "support/log_capture.h"
#include "window_events_fixture.h"
#include "windows/pet_drag_commands.h"
#include "windows/pet_settings.h"
#include "windows/pet_window_operation.h"
#include "windows/window_move.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace zorlan::windows {
namespace {

using std::chrono::milliseconds;

// Returns a copy, so the settings lock is free again before a test advances the clock. The lock
// result is dereferenced unchecked, so this must not be called once the settings are poisoned.
std::optional<app::PetWindowPosition> stored_position(app::AppState& state) {
  return (*state.settings.lock())->pet_position;
}

app::PetWindowOperationPhase phase(app::AppState& state) {
  return (*state.pet_window_operation.lock())->phase;
}

// The user holds the button, moves the pet and lets go.
void drag_to(test::WindowEventsFixture& f, platform::PhysicalPosition window) {
  // The button has to be down before the drag begins, or begin would end it at once. The helper
  // returns with the release not yet noticed: the caller must advance the clock for the end to
  // run. A failed ASSERT in here leaves only the helper, not the test.
  f.pointer_.pressed = true;
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  ASSERT_TRUE(f.app().window_system().set_physical_position("pet", window).ok());
  f.advance(milliseconds(48));
  f.pointer_.pressed = false;
}

TEST(PetDrag, StoresTheStageNotTheWindow) {
  // Scale 1, no menu or tutorial, factor 2: the window at (100, 50) puts the stage at
  // (100, 50 + 88 × 2).
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.desktop_.window("pet").scale_factor = 2;
  drag_to(f, {100, 50});
  // The button is up but no poll has run since, so the old place still stands: window (500, 300)
  // plus the 88 above the stage.
  EXPECT_EQ(stored_position(state), app::PetWindowPosition(500, 388));
  f.advance(milliseconds(16));
  EXPECT_EQ(stored_position(state), app::PetWindowPosition(100, 226));
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
}

// Some window managers tell a window of their move only once it is over, after the release.
TEST(PetDrag, TheEndTakesThePlaceTheWindowManagerHasNotToldYet) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.pointer_.pressed = true;
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  f.desktop_.window("pet").unreported_position = platform::PhysicalPosition{800, 120};
  // Success here means only that the scale was accepted; the window keeps its size until the drag
  // ends.
  ASSERT_TRUE(set_pet_scale(f.app(), state, f.hooks_, 1.25).ok());
  f.pointer_.pressed = false;
  f.advance(milliseconds(16));
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
  // The resize waiting for the drag started from there too, not from where the drag began: it
  // keeps the stage's centre, so the stage grew by 73 around (800 + 146, 120 + 88 + 146).
  EXPECT_EQ(f.desktop_.window("pet").size, platform::LogicalSize(365, 453));
  // The centre is (946, 354) and half the new stage is 182.5, which gives (763.5, 171.5), stored
  // as whole pixels.
  EXPECT_EQ(stored_position(state), app::PetWindowPosition(764, 172));
}

TEST(PetDrag, TheReleaseEndsTheDragOnceWhicheverSeesItFirst) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  int ends = 0;
  // A monitor of the test's own, apart from the fixture's, so that the callback counts nothing but
  // its ends.
  PetDragMonitor monitor(f.desktop_, f.pointer_, [&] { ++ends; });
  f.pointer_.pressed = true;
  monitor.begin();
  f.advance(milliseconds(40));
  EXPECT_EQ(ends, 0);
  f.pointer_.pressed = false;
  monitor.primary_button_released(); // over our own window, before the poll
  EXPECT_EQ(ends, 1);
  // Neither a leftover poll nor a second report may call back again after the drag has ended.
  f.advance(milliseconds(100));
  monitor.primary_button_released();
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(monitor.monitoring());

  // Released elsewhere: the poll ends the drag within one period.
  f.pointer_.pressed = true;
  // The same monitor can be begun again after an end; the count goes on from 1.
  monitor.begin();
  f.advance(milliseconds(20));
  f.pointer_.pressed = false;
  // The button went up 20 ms after the begin and the clock stops at 35 ms, so a poll in those 15
  // ms has to see it.
  f.advance(milliseconds(15));
  EXPECT_EQ(ends, 2);
  (void)state;
}

TEST(PetDrag, AButtonAlreadyUpEndsTheDragAtOnce) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.desktop_.window("pet").position = {700, 200};
  // The clock is not advanced afterwards: begin itself must store (700, 200 + 88) and free the
  // phase.
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  EXPECT_EQ(stored_position(state), app::PetWindowPosition(700, 288));
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
}

TEST(PetDrag, BeginIsRefusedDuringRecoveryOrAnotherHolder) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.pointer_.pressed = true;
  ASSERT_TRUE(
      f.events_->recovery().begin_window_display_transition(WindowDisplayTransitionKind::Topology));
  auto during_recovery = f.events_->begin_pet_window_drag();
  ASSERT_FALSE(during_recovery.ok());
  EXPECT_EQ(during_recovery.error(), "pet display recovery is in progress");
  // A refused begin must not leave a poll running, as it would later end a drag that never
  // started.
  EXPECT_FALSE(f.events_->drag_monitor().monitoring());

  (*state.display_recovery.lock())->active = false;
  // Succeeds only if the refusal above left the phase unclaimed. This drag then holds it, which is
  // why the next begin is refused.
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  auto second = f.events_->begin_pet_window_drag();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "pet window is already being dragged or updated");
}

TEST(PetDrag, CancelStoresNothingAndTheLaterReleaseFindsNoDrag) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.pointer_.pressed = true;
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  ASSERT_TRUE(f.app().window_system().set_physical_position("pet", {10, 10}).ok());
  EXPECT_EQ(cancel_pet_window_drag(state).value(), true);
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
  f.pointer_.pressed = false;
  f.advance(milliseconds(32));
  // Had the release still ended a drag, the window at (10, 10) would have been stored as (10, 98).
  EXPECT_EQ(stored_position(state), app::PetWindowPosition(500, 388));
  EXPECT_EQ(cancel_pet_window_drag(state).value(), true); // no drag: still true
}

TEST(PetDrag, APoisonedSettingsLockStillEndsTheDrag) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.pointer_.pressed = true;
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  (*state.pet_window_operation.lock())->drag_stage_position = app::PetWindowPosition{321, 123};
  test::poison(state.settings);
  // Capturing starts after the poisoning, so the first line is the first one logged from the
  // release on.
  test::LogCapture log;
  f.pointer_.pressed = false;
  f.advance(milliseconds(16));
  // The store itself needs the settings too: it fails and says so, and the phase still ends.
  EXPECT_EQ(
      log.lines().at(0),
      "[pet-position] failed to persist user drag: poisoned lock: another task failed inside");
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
}

TEST(PetDrag, WithoutAWindowToReadTheLastRecordedMoveIsStored) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.pointer_.pressed = true;
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  // What the pet window's move handler recorded during the drag.
  (*state.pet_window_operation.lock())->drag_stage_position = app::PetWindowPosition{300, 188};
  // The window still stands at (500, 300), so a successful read would store (500, 388) and not the
  // recorded place.
  f.desktop_.window("pet").read_error = "window is gone";
  f.pointer_.pressed = false;
  f.advance(milliseconds(16));
  EXPECT_EQ(stored_position(state), app::PetWindowPosition(300, 188));
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
}

TEST(PetDrag, WithNothingRecordedNothingIsStored) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.pointer_.pressed = true;
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  // Begin records no position by itself, so without a window the end has nothing to store and must
  // leave the old place alone.
  f.desktop_.remove_window("pet");
  f.pointer_.pressed = false;
  f.advance(milliseconds(16));
  EXPECT_EQ(stored_position(state), app::PetWindowPosition(500, 388));
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
}

TEST(PetDrag, WorkDeferredDuringTheDragRunsAtItsEnd) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.pointer_.pressed = true;
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  auto decision = request_pet_window_update(state, false);
  ASSERT_TRUE(decision.ok());
  // Success alone does not tell whether the update may run now; the alternative held does. A
  // deferred one stays in pending_resize until the drag's end takes it out.
  EXPECT_TRUE(std::holds_alternative<Deferred>(*decision));
  f.pointer_.pressed = false;
  f.advance(milliseconds(16));
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
  EXPECT_FALSE((*state.pet_window_operation.lock())->pending_resize.has_value());
}

// No window manager takes the move: the pet follows the pointer from here, a scale change
// waits for the release, and the release stores where the pet was left.
TEST(PetDrag, WithoutAWindowManagerThePetFollowsThePointerAndItsPlaceIsStored) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  // Counts size changes of the pet alone, reading the change list afresh at each call; moves are
  // not counted.
  const auto resizes = [&f] {
    const auto changes = f.desktop_.changes();
    return std::count_if(changes.begin(), changes.end(),
                         [](const std::string& c) { return c.starts_with("set_size pet"); });
  };
  f.desktop_.window_manager_moves = false;
  WindowMove move(f.desktop_, f.pointer_);
  f.pointer_.pressed = true;
  // Set before the move starts, because the grip is measured there: (640, 500) is (140, 200) into
  // the window at (500, 300). With the pointer at (840, 560) the window therefore belongs at (700,
  // 360).
  f.pointer_.at = platform::PhysicalPosition{640, 500};
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  ASSERT_EQ(move.start("pet").value(), WindowMoveKind::FollowPointer);

  f.pointer_.at = platform::PhysicalPosition{840, 560};
  f.advance(milliseconds(16));
  EXPECT_EQ(f.desktop_.window("pet").position, platform::PhysicalPosition(700, 360));
  ASSERT_TRUE(set_pet_scale(f.app(), state, f.hooks_, 1.25).ok());
  f.advance(milliseconds(48));
  EXPECT_EQ(resizes(), 0) << "resized during the drag";

  f.pointer_.pressed = false;
  f.advance(milliseconds(16));
  EXPECT_FALSE(move.following());
  EXPECT_EQ(phase(state), app::PetWindowOperationPhase::Idle);
  EXPECT_EQ(resizes(), 1);
  EXPECT_EQ(f.desktop_.window("pet").size, platform::LogicalSize(365, 453));
  // Stored at the drag's end, then again by the resize, which keeps the stage's centre.
  const platform::PhysicalPosition window = f.desktop_.window("pet").position;
  // The band above the stage is still 88 at scale 1.25 (453 − 365), so the stored stage must lie
  // that far below the window's final top edge.
  EXPECT_EQ(stored_position(state), app::PetWindowPosition(window.x, window.y + 88));
}

TEST(PetDrag, AnEndWithTheSkillMenuOpenForgetsItsAnchor) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  state.skill_menu_open = true;
  **state.skill_menu_saved_position.lock() = std::pair(40.0, 50.0);
  // With the button up, begin runs the whole drag end before it returns, so the anchor can be
  // checked without advancing the clock.
  f.pointer_.pressed = false;
  ASSERT_TRUE(f.events_->begin_pet_window_drag().ok());
  EXPECT_FALSE((*state.skill_menu_saved_position.lock())->has_value());
}

// Sends a command as the pet window and hands back its answer. The command must reply before
// dispatch returns: the callback writes to a local that is read straight away, so one that answers
// later cannot be called this way.
struct Replies {
  app::commands::Dispatcher& dispatcher;
  app::commands::Reply call(const char* name, const char* body = "{}") {
    std::optional<app::commands::Reply> reply;
    dispatcher.dispatch({name, "pet", body}, [&](app::commands::Reply r) { reply = std::move(r); });
    return *reply;
  }
};

TEST(PetDragCommands, AnswerThroughTheRegisteredHandler) {
  test::WindowEventsFixture f;
  // Managed without registering window events, so the commands are first tried with no handler
  // behind them.
  f.manage(app::Settings{});
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher(f.app(), runtime, app::commands::command_table());
  ASSERT_TRUE(bind_pet_drag_commands(dispatcher).ok());
  Replies r{dispatcher};

  // Before a handler is registered nothing could end a drag.
  EXPECT_FALSE(r.call("begin_pet_window_drag").ok);
  // Without a handler this query still answers, with false, while the others fail.
  EXPECT_EQ(r.call("get_global_primary_mouse_pressed").json, "false");
  EXPECT_FALSE(r.call("get_double_click_interval_ms").ok);
  EXPECT_EQ(r.call("get_drag_start_distance").json, R"("Drag start distance is unavailable")");

  auto events = std::make_unique<windows::WindowEvents>(
      f.app(), f.app().state(),
      WindowEventServices{&f.hooks_, &f.event_hooks_, &f.event_hooks_, &f.source_, &f.pointer_,
                          &f.desktop_.timers()});
  events->register_window_events();
  f.pointer_.pressed = true;
  EXPECT_EQ(r.call("get_global_primary_mouse_pressed").json, "true");
  EXPECT_EQ(r.call("get_double_click_interval_ms").json, "500.0");
  f.pointer_.drag_distance = 14;
  EXPECT_EQ(r.call("get_drag_start_distance").json, "14");
  // An interval of zero counts as unavailable and is answered with an error, not as a number.
  f.pointer_.interval_ms = 0;
  EXPECT_EQ(r.call("get_double_click_interval_ms").json,
            R"("System double-click interval is unavailable")");
  // The button has been down since the handler was registered, so this drag stays open for the
  // cancel that follows.
  EXPECT_EQ(r.call("begin_pet_window_drag").json, "null");
  EXPECT_EQ(r.call("cancel_pet_window_drag", R"({"admissionId":7})").json, "true");
  // The drag is already cancelled by now, and a cancel that finds none still answers true.
  EXPECT_EQ(r.call("cancel_pet_window_drag").json, "true");
}

} // namespace
} // namespace zorlan::windows
