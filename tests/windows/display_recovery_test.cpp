/*
 * Checks the recovery that puts the pet and the main window back after the displays change or the
 * machine sleeps. A transition raises a generation and freezes the saved pet position; a delayed
 * task then tries to restore both, retries on failure, and ends the recovery after a settle. Work
 * left for the end, such as a deferred resize and the completed event, runs on the blocking pool.
 * Each task compares its generation with the current one, so a newer transition makes older tasks
 * stop. Tests move the clock by hand and read the shared state between steps.
 */
#include "state_helpers.h"
#include "support/log_capture.h"
#include "window_events_fixture.h"
#include "windows/pet_window_operation.h"

#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

using std::chrono::milliseconds;
using Kind = WindowDisplayTransitionKind;

// The system moved the pet while the displays changed; the stage is saved at (500, 388).
void system_moves_pet(test::WindowEventsFixture& f) {
  // Changes the window alone and not the settings, so window and saved position disagree until a
  // recovery acts.
  f.desktop_.window("pet").position = {900, 600};
}

// Copies the position out while the settings are locked. A position must be stored, as the
// optional is opened without a check.
app::PetWindowPosition pet_position(app::AppState& state) {
  return *(*state.settings.lock())->pet_position;
}

TEST(DisplayRecovery, PutsThePetBackAndEndsAfterTheSettle) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  system_moves_pet(f);
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);
  // Frozen from the settings, not from the window, which the system has already moved to (900,
  // 600).
  EXPECT_EQ(f.recovery_state().frozen_pet_position, app::PetWindowPosition(500, 388));

  f.advance(milliseconds(99));
  EXPECT_EQ(f.event_hooks_.main_window_restores, 0);
  f.advance(milliseconds(1));
  EXPECT_EQ(f.event_hooks_.main_window_restores, 1);
  // The saved point is the stage, 88 below the window's top here: 388 - 88 = 300.
  EXPECT_EQ(f.desktop_.window("pet").position, platform::PhysicalPosition(500, 300));

  // The settle runs from the successful attempt: 100 + 600 = 700 ms after the transition.
  f.advance(milliseconds(599));
  EXPECT_TRUE(f.recovery_state().active);
  EXPECT_TRUE(f.emitted(kRecoveryCompletedEvent).empty());
  f.advance(milliseconds(1));
  const app::WindowDisplayRecoveryState ended = f.recovery_state();
  EXPECT_FALSE(ended.active);
  EXPECT_FALSE(ended.frozen_pet_position.has_value());
  ASSERT_EQ(f.emitted(kRecoveryCompletedEvent).size(), 1U);
  EXPECT_EQ(f.emitted(kRecoveryCompletedEvent)[0].payload, "null");
  // Restores of the main window that were put off during the recovery get their turn once it is
  // over.
  EXPECT_EQ(f.event_hooks_.pending_main_window_restores, 1);
  EXPECT_EQ(pet_position(state), app::PetWindowPosition(500, 388));

  f.advance(milliseconds(20000));
  EXPECT_EQ(f.event_hooks_.main_window_restores, 1); // nothing left running
}

TEST(DisplayRecovery, RetriesOnTheBackOffAndGivesUpAfterSevenAttempts) {
  test::WindowEventsFixture f;
  f.manage_registered();
  // The main window's refusal alone makes an attempt count as failed, even though nothing keeps
  // the pet from moving.
  f.event_hooks_.main_window_answer = false;
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);

  // Attempt n runs once the first n delays have passed.
  const int attempts_at[] = {100, 300, 650, 1250, 2250, 4250, 8250};
  int now = 0;
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(attempts_at[i]);
    // Stops one millisecond short of the attempt. For the second one that is 300 - 1 - 100 = 199
    // ms after the first.
    f.advance(milliseconds(attempts_at[i] - 1 - now));
    EXPECT_EQ(f.event_hooks_.main_window_restores, i);
    f.advance(milliseconds(1));
    EXPECT_EQ(f.event_hooks_.main_window_restores, i + 1);
    now = attempts_at[i];
  }
  // Giving up goes through the same 600 ms settle as success, so the recovery ends at 8850 ms and
  // is still announced once.
  f.advance(milliseconds(599));
  EXPECT_TRUE(f.recovery_state().active);
  f.advance(milliseconds(1));
  EXPECT_FALSE(f.recovery_state().active);
  EXPECT_EQ(f.emitted(kRecoveryCompletedEvent).size(), 1U);
  EXPECT_EQ(f.event_hooks_.main_window_restores, 7);
}

TEST(DisplayRecovery, ANewerTransitionTakesOverAndKeepsTheFirstFrozenPosition) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);
  // Meanwhile the stored position changes behind the recovery's back.
  (*state.settings.lock())->pet_position = app::PetWindowPosition{10, 10};
  // Halfway through the first task's 100 ms delay, so both tasks are waiting at the same time.
  f.advance(milliseconds(50));
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);
  EXPECT_EQ(f.recovery_state().generation, 2U);
  // Taken again, the position would be (10, 10); while a recovery is active the first one is kept.
  EXPECT_EQ(f.recovery_state().frozen_pet_position, app::PetWindowPosition(500, 388));

  f.advance(milliseconds(50)); // the first task's check: stale, it stops
  EXPECT_EQ(f.event_hooks_.main_window_restores, 0);
  f.advance(milliseconds(50)); // the second task's first attempt
  EXPECT_EQ(f.event_hooks_.main_window_restores, 1);
  // The second task ends the recovery at 150 + 600 = 750 ms, and the replaced one adds no event of
  // its own.
  f.advance(milliseconds(600));
  EXPECT_FALSE(f.recovery_state().active);
  EXPECT_EQ(f.emitted(kRecoveryCompletedEvent).size(), 1U);
}

TEST(DisplayRecovery, APendingWakeKeepsTheRecoveryAlive) {
  test::WindowEventsFixture f;
  f.manage_registered();
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);
  // Raises the generation from 1 to 2, so the task scheduled above is stale and cannot end the
  // recovery.
  ASSERT_TRUE(f.events_->recovery().begin_window_display_transition(Kind::Sleep));
  // Generation 2 is the current one, so what stops this call from ending the recovery is the wake
  // still pending.
  f.events_->recovery().finish_window_display_recovery(2, false);
  EXPECT_TRUE(f.recovery_state().active);
  f.advance(milliseconds(10000));
  EXPECT_TRUE(f.recovery_state().active);
  EXPECT_TRUE(f.emitted(kRecoveryCompletedEvent).empty());
}

TEST(DisplayRecovery, FailsafeWaitsForTheDisplayThenStartsTheWake) {
  test::WindowEventsFixture f;
  f.manage_registered();
  test::LogCapture log;
  // With the display off, a missing wake notice is no sign of a lost one, so the failsafe must
  // keep waiting.
  f.source_.display_active = false;
  f.send(platform::WindowEventCode::WillSleep);
  f.advance(milliseconds(15000));
  EXPECT_TRUE(f.recovery_state().wake_pending);
  EXPECT_EQ(f.recovery_state().generation, 1U);
  EXPECT_TRUE(log.lines().empty());

  // The check at 15000 ms found the display off and armed another; turning it on now has no effect
  // until that one runs at 30000 ms.
  f.source_.display_active = true;
  f.advance(milliseconds(14999));
  EXPECT_TRUE(f.recovery_state().wake_pending);
  f.advance(milliseconds(1));
  EXPECT_FALSE(f.recovery_state().wake_pending);
  // The failsafe begins a wake transition of its own, which takes the generation from 1 to 2.
  EXPECT_EQ(f.recovery_state().generation, 2U);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[window-recovery] wake notification timed out; "
                                                  "display is active, starting recovery"});
  // The started recovery runs its usual course: 100 ms to the first attempt and 600 ms of settle.
  f.advance(milliseconds(700));
  EXPECT_FALSE(f.recovery_state().active);
  EXPECT_EQ(f.emitted(kRecoveryCompletedEvent).size(), 1U);
}

TEST(DisplayRecovery, FailsafeStopsOnceARealWakeMovedTheGenerationOn) {
  test::WindowEventsFixture f;
  f.manage_registered();
  test::LogCapture log;
  f.send(platform::WindowEventCode::WillSleep);
  f.advance(milliseconds(1000));
  f.send(platform::WindowEventCode::DidWake);
  // Far beyond the 15 seconds of the failsafe. The real wake made generation 2, so a check for
  // generation 1 must neither start another transition nor log.
  f.advance(milliseconds(60000));
  EXPECT_EQ(f.recovery_state().generation, 2U);
  EXPECT_FALSE(f.recovery_state().active);
  EXPECT_TRUE(log.lines().empty());
}

TEST(DisplayRecovery, ExhaustedRetriesResizeWithoutStoringThePosition) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  system_moves_pet(f);
  // Each attempt now fails on the pet itself and logs one line, which gives the seven lines below.
  f.desktop_.window("pet").move_error = "window is held";
  test::LogCapture log;
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);
  // A scale change meanwhile waits for the end of the recovery.
  auto decision = request_pet_window_update(state, false);
  ASSERT_TRUE(decision.ok());
  EXPECT_TRUE(std::holds_alternative<Deferred>(*decision));

  f.advance(milliseconds(8250));
  EXPECT_EQ(log.lines().size(), 7U);
  EXPECT_EQ(log.lines()[0], "[pet-position] display recovery attempt failed: window is held");
  // Cleared only after the last attempt, so the pet stays where the system put it while the
  // deferred resize can go through.
  f.desktop_.window("pet").move_error.reset();
  f.advance(milliseconds(600));
  EXPECT_FALSE(f.recovery_state().active);
  const auto changes = f.desktop_.changes();
  EXPECT_NE(std::find(changes.begin(), changes.end(), "set_size pet 292x380"), changes.end());
  // Stored, the stage where the system left the pet would have replaced (500, 388).
  EXPECT_EQ(pet_position(state), app::PetWindowPosition(500, 388));
  // The end of the recovery takes the deferred resize out and leaves the operation idle, ready for
  // the next update or drag.
  EXPECT_EQ((*state.pet_window_operation.lock())->phase, app::PetWindowOperationPhase::Idle);
  EXPECT_FALSE((*state.pet_window_operation.lock())->pending_resize.has_value());
}

TEST(DisplayRecovery, TheDeferredWorkAndWhatFollowsItRunOnTheBlockingPool) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);
  ASSERT_TRUE(request_pet_window_update(state, false).ok()); // a scale change meanwhile
  // Keeps pool tasks queued, which exposes the moment between the end of the recovery and the work
  // that follows it.
  f.blocking_.hold();
  f.advance(milliseconds(700));
  EXPECT_FALSE(f.recovery_state().active);
  EXPECT_TRUE((*state.pet_window_operation.lock())->pending_resize.has_value());
  EXPECT_TRUE(f.emitted(kRecoveryCompletedEvent).empty());
  // One task carries both the resize and the event, which keeps them in order: the completed event
  // is not sent ahead of the deferred work.
  ASSERT_EQ(f.blocking_.waiting(), 1U);

  f.blocking_.release();
  EXPECT_FALSE((*state.pet_window_operation.lock())->pending_resize.has_value());
  EXPECT_EQ(f.emitted(kRecoveryCompletedEvent).size(), 1U);
  EXPECT_EQ(f.event_hooks_.pending_main_window_restores, 1);
}

TEST(DisplayRecovery, TheEndOfARecoveryIsToldOnlyWhenNoNewerOneStartedMeanwhile) {
  test::WindowEventsFixture f;
  f.manage_registered();
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);
  f.blocking_.hold();
  // Ends the first recovery with its tail still held in the pool.
  f.advance(milliseconds(700));
  ASSERT_FALSE(f.recovery_state().active);
  ASSERT_EQ(f.blocking_.waiting(), 1U);

  // A new transition before the first recovery's tail ran.
  f.events_->recovery().schedule_window_display_recovery(Kind::Topology);
  // The tail runs now but finds a newer recovery active, so it must not announce an end that no
  // longer holds.
  f.blocking_.release();
  EXPECT_TRUE(f.recovery_state().active);
  EXPECT_TRUE(f.emitted(kRecoveryCompletedEvent).empty());

  // The second recovery takes its own 700 ms and sends the only event.
  f.advance(milliseconds(700));
  EXPECT_FALSE(f.recovery_state().active);
  EXPECT_EQ(f.emitted(kRecoveryCompletedEvent).size(), 1U);
}

TEST(DisplayRecovery, ATransitionAbandonsADragAndCancelsTheMainWindowSave) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  ASSERT_TRUE(begin_pet_window_drag(state).ok());
  (*state.pet_window_operation.lock())->drag_stage_position = app::PetWindowPosition{1, 2};
  // Read before the transition, since the epoch moving on by one is how the test sees a waiting
  // main window save cancelled.
  const std::uint64_t epoch = state.window_epoch.load();
  ASSERT_TRUE(f.events_->recovery().begin_window_display_transition(Kind::Sleep));
  EXPECT_EQ((*state.pet_window_operation.lock())->phase, app::PetWindowOperationPhase::Idle);
  EXPECT_FALSE((*state.pet_window_operation.lock())->drag_stage_position.has_value());
  EXPECT_EQ(state.window_epoch.load(), epoch + 1);
}

// The settings are needed for the position to freeze. When they cannot be read the transition is
// refused before it changes anything, so the generation stays 0 and no recovery is left active.
TEST(DisplayRecovery, PoisonedLocksStartNothing) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  test::poison(state.settings);
  EXPECT_FALSE(f.events_->recovery().begin_window_display_transition(Kind::Topology));
  EXPECT_FALSE(f.recovery_state().active);
  EXPECT_EQ(f.recovery_state().generation, 0U);
}

// With the lock poisoned both questions get the cautious answer: a recovery counts as active, so
// other work holds back, and no generation counts as current, so a task stops. Even 0, the
// generation of a fresh state, is refused.
TEST(DisplayRecovery, ActiveReadsTrueWhenTheLockIsPoisoned) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  EXPECT_FALSE(display_recovery_is_active(state));
  test::poison(state.display_recovery);
  EXPECT_TRUE(display_recovery_is_active(state));
  EXPECT_FALSE(window_display_recovery_is_current(state, 0));
}

} // namespace
} // namespace zorlan::windows
