/*
 * Window-event codes are sent through a fake event source to a registered handler, and the tests
 * compare what it leaves behind: the recovery state, the calls its hooks recorded, the power
 * events it emitted and its log lines. A table covers the ordinary codes in sequence, while
 * separate tests take a second handler, an unreadable display topology and a poisoned recovery
 * lock. Nothing here advances the manual timers, so the expectations describe the moment right
 * after the last code, before a back-off timer falls due.
 */
#include "state_helpers.h"
#include "support/log_capture.h"
#include "window_events_fixture.h"

#include <cctype>
#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

using platform::WindowEventCode;
using Change = WellnessLifecycleChange;

// The flag is copied to the fake source before the code is sent, so it is what the handler is told
// if it asks about the main display during that code. Left out, it means the display is on.
struct Step {
  WindowEventCode code;
  bool display_active = true;
};

// The rows fill this struct by position, so a field added or moved in the middle shifts the values
// after it. The two counters are both ints and equal in every row, so swapping them would go
// unnoticed by the compiler and by the tests.
struct CodeCase {
  const char* name;
  std::vector<Step> steps;
  bool monitors_changed = false; // a monitor appears before the steps
  // The recovery afterwards.
  std::uint64_t generation = 0;
  bool active = false;
  bool wake_pending = false;
  // What the handler asked of its neighbours.
  std::vector<bool> heartbeat;
  int double_shift_resets = 0;
  int tutorial_interrupts = 0;
  std::vector<Change> wellness;
  std::size_t dark_wake_events = 0;
};

// Expectations are totals after all steps of a row. In "a display change once the display is back
// is the wake", WillSleep gives generation 1 with the wake pending; DidWake with the display off
// keeps both and adds a false heartbeat and one dark-wake event; ScreenParametersChanged with the
// display on then clears the pending wake and raises the generation to 2.
const CodeCase kCodeCases[] = {
    {"machine sleep",
     {{WindowEventCode::WillSleep}},
     false,
     1,
     true,
     true,
     {true},
     1,
     1,
     {Change::DisplaysAsleep},
     0},
    {"screens sleep takes no heartbeat sample",
     {{WindowEventCode::ScreensDidSleep}},
     false,
     1,
     true,
     true,
     {},
     1,
     1,
     {Change::DisplaysAsleep},
     0},
    {"wake with the display on starts a recovery",
     {{WindowEventCode::DidWake}},
     false,
     1,
     true,
     false,
     {false},
     0,
     0,
     {Change::DisplaysAwake},
     0},
    {"dark wake keeps the wake pending",
     {{WindowEventCode::WillSleep}, {WindowEventCode::DidWake, false}},
     false,
     1,
     true,
     true,
     {true, false},
     1,
     1,
     {Change::DisplaysAsleep},
     1},
    {"a display change while asleep with a wake pending does nothing",
     {{WindowEventCode::WillSleep},
      {WindowEventCode::DidWake, false},
      {WindowEventCode::ScreenParametersChanged, false}},
     true,
     1,
     true,
     true,
     {true, false},
     1,
     1,
     {Change::DisplaysAsleep},
     1},
    {"a display change once the display is back is the wake",
     {{WindowEventCode::WillSleep},
      {WindowEventCode::DidWake, false},
      {WindowEventCode::ScreenParametersChanged, true}},
     false,
     2,
     true,
     false,
     {true, false},
     1,
     1,
     {Change::DisplaysAsleep, Change::DisplaysAwake},
     1},
    {"an unchanged topology with nothing pending does nothing",
     {{WindowEventCode::ScreenParametersChanged}},
     false,
     0,
     false,
     false,
     {},
     0,
     0,
     {},
     0},
    {"a changed topology starts a recovery",
     {{WindowEventCode::ScreenParametersChanged}},
     true,
     1,
     true,
     false,
     {},
     0,
     0,
     {},
     0},
    {"locking resets the shortcut and the tutorial",
     {{WindowEventCode::SessionLocked}},
     false,
     0,
     false,
     false,
     {},
     1,
     1,
     {Change::Locked},
     0},
    {"unlocking only tells wellness",
     {{WindowEventCode::SessionUnlocked}},
     false,
     0,
     false,
     false,
     {},
     0,
     0,
     {Change::Unlocked},
     0},
    {"unknown codes are ignored",
     {{static_cast<WindowEventCode>(8)}, {static_cast<WindowEventCode>(4096)}},
     false,
     0,
     false,
     false,
     {},
     0,
     0,
     {},
     0},
};

class WindowEventCodes : public test::WindowEventsFixture,
                         public testing::TestWithParam<CodeCase> {};

TEST_P(WindowEventCodes, DoTheirWorkInOrder) {
  const CodeCase& c = GetParam();
  manage_registered();
  // The second monitor appears after registration, so the handler meets a layout that differs from
  // the one it started with. The asleep row sets this too and still expects generation 1: a
  // pending wake with the display off outweighs a changed topology.
  if (c.monitors_changed) {
    desktop_.set_monitors({test::monitor("screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
                           test::monitor("side", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024})});
  }
  for (const Step& step : c.steps) {
    source_.display_active = step.display_active;
    send(step.code);
  }
  // This is a copy, taken with the lock released again, so the three checks below read one
  // consistent state.
  const app::WindowDisplayRecoveryState recovery = recovery_state();
  EXPECT_EQ(recovery.generation, c.generation);
  EXPECT_EQ(recovery.active, c.active);
  EXPECT_EQ(recovery.wake_pending, c.wake_pending);
  EXPECT_EQ(event_hooks_.heartbeat_boundaries, c.heartbeat);
  EXPECT_EQ(event_hooks_.double_shift_resets, c.double_shift_resets);
  EXPECT_EQ(event_hooks_.tutorial_interrupts, c.tutorial_interrupts);
  EXPECT_EQ(event_hooks_.wellness, c.wellness);
  const auto power = emitted(kPlaybackPowerEvent);
  // The size must match before the loop, which checks nothing in rows that expect no event. The
  // payload is compared as text, so the order of its keys matters too.
  ASSERT_EQ(power.size(), c.dark_wake_events);
  for (const test::EmittedEvent& event : power) {
    EXPECT_EQ(event.label, "");
    EXPECT_EQ(event.payload, R"({"displayActive":false,"signal":"dark-wake-ignored"})");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowEventCodes, testing::ValuesIn(kCodeCases),
                         [](const testing::TestParamInfo<CodeCase>& param_info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "machine sleep" becomes machine_sleep. Row names must still differ
                           // after this replacement. The cast keeps std::isalnum defined for
                           // negative char values.
                           std::string name;
                           for (const char* p = param_info.param.name; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(WindowEvents, CodesBeforeRegistrationDoNothing) {
  test::WindowEventsFixture f;
  f.manage_registered();
  // A second handler cannot register while the first lives, and ignores what reaches it.
  windows::WindowEvents second(f.app(), f.app().state(),
                               WindowEventServices{&f.hooks_, &f.event_hooks_, &f.event_hooks_,
                                                   &f.source_, &f.pointer_, &f.desktop_.timers()});
  second.register_window_events();
  EXPECT_EQ(f.source_.starts, 1);
  EXPECT_EQ(registered_window_events(), f.events_.get());
  // Called directly, because the source was started once and holds the first handler's callbacks.
  // Both handlers share the same hooks, so the empty record shows that neither acted on the code.
  second.handle_window_event(0);
  EXPECT_TRUE(f.event_hooks_.heartbeat_boundaries.empty());
  EXPECT_FALSE(f.recovery_state().active);
}

// A topology that cannot be read is treated as a changed one. The same code with a readable,
// unchanged layout leaves the generation at 0 in the table; here it reaches 1, and the failure is
// logged once.
TEST(WindowEvents, AFailedTopologyReadStillStartsARecovery) {
  test::WindowEventsFixture f;
  f.manage_registered();
  test::LogCapture log;
  f.desktop_.monitors_error = "no screens";
  f.send(WindowEventCode::ScreenParametersChanged);
  EXPECT_TRUE(f.recovery_state().active);
  EXPECT_EQ(f.recovery_state().generation, 1U);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[window-recovery] failed to inspect display topology: no screens"});
}

// The two sends differ only in the display. While it is off, the code is dropped as it would be
// with a wake pending; once it is on, the code takes the wake path. The recovery state cannot be
// inspected here, since recovery_state() needs a lock that succeeds.
TEST(WindowEvents, APoisonedRecoveryLockCountsAsAPendingWake) {
  test::WindowEventsFixture f;
  app::AppState& state = f.manage_registered();
  test::poison(state.display_recovery);
  f.source_.display_active = false;
  f.send(WindowEventCode::ScreenParametersChanged);
  EXPECT_TRUE(f.event_hooks_.wellness.empty()); // returned before any transition

  f.source_.display_active = true;
  test::LogCapture log;
  f.send(WindowEventCode::ScreenParametersChanged);
  // The wake kind's transition tells wellness, then fails on the poisoned lock.
  EXPECT_EQ(f.event_hooks_.wellness, std::vector<Change>{Change::DisplaysAwake});
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[window-recovery] failed to start display recovery"});
}

} // namespace
} // namespace zorlan::windows
