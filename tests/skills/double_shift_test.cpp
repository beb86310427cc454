/*
 * Checks what follows once a double Shift has been recognised: a request to the main window, a
 * press taken by the tutorial run, or nothing at all. The shared shortcut asks the tutorial
 * machine through its callback, and a request is emitted when the callback returns false. Reports
 * count only once attach has been called, so the tests attach before they play a pair. Results are
 * read from the emitter, the run's step, the analytics list and the captured log.
 */
#include "app/app_state.h"
#include "skills/double_shift.h"
#include "support/log_capture.h"
#include "tutorial_fixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zorlan::test {
namespace {

using tutorial::Step;

class DoubleShiftTest : public TutorialFixture, public ::testing::Test {
protected:
  // Left Shift down and up twice within 100 ms.
  void double_shift(skills::DoubleShift& shortcut) {
    for (std::uint32_t kind : {0U, 1U, 0U, 1U}) {
      shortcut.handle_event(kind, 0, 0);
      // Advancing after each report puts the second release 75 ms after the first press and leaves
      // a gap before a following call.
      clock_.advance(std::chrono::milliseconds(25));
    }
  }

  std::size_t requests() const {
    std::size_t n = 0;
    for (const EmittedEvent& event : emitter_.events()) {
      if (event.event == skills::kShortcutRequestedEvent) {
        EXPECT_EQ(event.label, "main");
        EXPECT_EQ(event.payload, "null");
        ++n;
      }
    }
    return n;
  }

  // The callback captures this and reads machine_ at the time of the call, so a run stored after
  // construction is seen. Both clock_ and machine_ belong to the base class, which is built before
  // this member and destroyed after it.
  skills::DoubleShift shortcut_{clock_, [this] { return machine_.shortcut(); }};
};

TEST_F(DoubleShiftTest, WithoutARunTheMainWindowIsAskedOnce) {
  shortcut_.attach(app());
  double_shift(shortcut_);
  EXPECT_EQ(requests(), 1U);
}

TEST_F(DoubleShiftTest, ReportsBeforeTheApplicationIsStoredAreDropped) {
  shortcut_.handle_event(0, 0, 0);
  shortcut_.handle_event(1, 0, 0);
  shortcut_.attach(app());
  // The clock has not moved, so these two reports would complete a pair at once if the earlier
  // press and release had been kept.
  shortcut_.handle_event(0, 0, 0);
  shortcut_.handle_event(1, 0, 0);
  EXPECT_EQ(requests(), 0U); // the dropped press could not start a pair
}

TEST_F(DoubleShiftTest, ALockedOrSleepingSystemHearsNothing) {
  shortcut_.attach(app());
  for (const app::WellnessSystemLifecycle lifecycle :
       {app::WellnessSystemLifecycle{true, false}, app::WellnessSystemLifecycle{false, true}}) {
    **app().state().wellness_system_state.lock() = lifecycle;
    double_shift(shortcut_);
  }
  EXPECT_EQ(requests(), 0U);
  **app().state().wellness_system_state.lock() = app::WellnessSystemLifecycle{};
  // The same shortcut object works again as soon as the lifecycle is back to its default, and the
  // two pairs played before are not made up for: the count is 1, not 3.
  double_shift(shortcut_);
  EXPECT_EQ(requests(), 1U);
}

TEST_F(DoubleShiftTest, ARunTakesThePressAtEveryStep) {
  shortcut_.attach(app());
  for (Step step :
       {Step::Preparing, Step::AskTyping, Step::Thinking, Step::Guide, Step::Complete}) {
    store_run(step);
    double_shift(shortcut_);
    // The loop variable hides the fixture's method of the same name, hence the explicit this.
    EXPECT_EQ(this->step(), step) << tutorial::step_name(step);
  }
  EXPECT_EQ(requests(), 0U);
  EXPECT_TRUE(analytics().empty());
}

TEST_F(DoubleShiftTest, InSummonThePressMovesTheRunAndSendsTheIntroOnce) {
  shortcut_.attach(app());
  store_run(Step::Summon);
  double_shift(shortcut_);
  EXPECT_EQ(step(), Step::AskTyping);
  // The run is now in AskTyping, where a pair is still taken but moves nothing, so the analytics
  // list keeps its single entry.
  double_shift(shortcut_);
  EXPECT_EQ(step(), Step::AskTyping);
  EXPECT_EQ(requests(), 0U);
  EXPECT_EQ(analytics(),
            std::vector<std::string>{
                R"({"event":"superpower_tutorial_intro","properties":{"method":"double_shift"}})"});
}

TEST_F(DoubleShiftTest, AFailingEmitIsDroppedWithoutALogLine) {
  LogCapture log;
  shortcut_.attach(app());
  emitter_.fail_emits_to_windows("no such window");
  double_shift(shortcut_);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(DoubleShiftTest, AFailureInsideTheCallbackIsLoggedAndTheNextPairStillWorks) {
  int offers = 0;
  skills::DoubleShift shortcut(clock_, [&offers]() -> bool {
    // Throws for the first pair alone. The exception must not leave handle_event, or double_shift
    // would end the test; the second pair gets false and so goes on to the main window.
    if (++offers == 1) {
      throw std::runtime_error("tutorial unreachable");
    }
    return false;
  });
  shortcut.attach(app());
  LogCapture log;
  double_shift(shortcut);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[skills] double-Shift input dropped: tutorial unreachable"});
  EXPECT_EQ(requests(), 0U);
  double_shift(shortcut);
  EXPECT_EQ(requests(), 1U);
}

TEST_F(DoubleShiftTest, AResetBetweenThePressesEndsThePair) {
  shortcut_.attach(app());
  shortcut_.handle_event(0, 0, 0);
  shortcut_.handle_event(1, 0, 0);
  // Hands the reset straight to observe, without a numeric kind. The press and release after it
  // are then the first half of a new pair.
  shortcut_.observe(skills::Reset{});
  shortcut_.handle_event(0, 0, 0);
  shortcut_.handle_event(1, 0, 0);
  EXPECT_EQ(requests(), 0U);
}

} // namespace
} // namespace zorlan::test
