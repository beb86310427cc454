/*
 * Drives the tutorial's run machine through its steps and checks what each transition does to the
 * windows, the events, the timers, the progress file and the analytics. A test usually places a
 * run at a step with store_run(), sends an action together with the step it believes is current,
 * and then reads the state back. A run ends by being completed or skipped, after which no step
 * remains and the outcome is in the progress file. Failures partway are covered too: some cancel
 * the run, while a failed presentation at the end keeps it for another try.
 */
#include "app/app_state.h"
#include "core/log.h"
#include "skills/assistant_tutorial/tutorial_main_window_hooks.h"
#include "support/log_capture.h"
#include "tutorial_fixture.h"
#include "windows/app_window_event_hooks.h"
#include "windows/main_window_presentation.h"

#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

using tutorial::Action;
using tutorial::Step;

// Builds the events one transition must emit: "summon" gives three entries, one per window. The
// lists are compared as vectors, so the order of the windows counts.
const std::vector<std::string> kToAll(const std::string& step) {
  return {"assistant-tutorial:" + step, "main:" + step, "reminder:" + step};
}

class RunMachineTest : public TutorialFixture, public ::testing::Test {};

// Follows one run from Preparing to its end without a practice reminder, so Guide leads straight
// to Complete.
TEST_F(RunMachineTest, AWholeRunWalksToCompletedAndRecordsIt) {
  store_run();
  ASSERT_TRUE(act(Step::Preparing, Action::Ready).value());
  // Entering summon takes the desktop: the pet hides, the main window goes, the tutorial shows.
  EXPECT_EQ(step(), Step::Summon);
  EXPECT_TRUE(app().state().assistant_tutorial_active.load());
  EXPECT_FALSE(desktop_.window("main").visible);
  EXPECT_TRUE(desktop_.window(tutorial::kTutorialWindow).visible);
  EXPECT_TRUE(desktop_.window(tutorial::kTutorialWindow).focused);
  EXPECT_EQ(published(), kToAll("summon"));

  ASSERT_TRUE(act(Step::Summon, Action::Summon).value());
  ASSERT_TRUE(act(Step::AskTyping, Action::Typed).value());
  ASSERT_TRUE(act(Step::AskInput, Action::Enter).value());
  EXPECT_EQ(step(), Step::Thinking);
  // Thinking lasts exactly 2000 ms and Answer 1000 ms. Each wait stops 1 ms short first, so a
  // timer that fires early fails the test as well as one that fires late.
  wait_ms(1999);
  EXPECT_EQ(step(), Step::Thinking);
  wait_ms(1);
  EXPECT_EQ(step(), Step::Answer);
  wait_ms(999);
  EXPECT_EQ(step(), Step::Answer);
  wait_ms(1);
  EXPECT_EQ(step(), Step::Next);
  ASSERT_TRUE(act(Step::Next, Action::Next).value());
  ASSERT_TRUE(act(Step::Guide, Action::Next).value());
  EXPECT_EQ(step(), Step::Complete);
  // Nothing is reported on the way, not even on reaching Complete; the event belongs to the user's
  // final GotIt.
  EXPECT_TRUE(analytics().empty());

  ASSERT_TRUE(act(Step::Complete, Action::GotIt).value());
  EXPECT_EQ(step(), std::nullopt); // the run is gone
  EXPECT_FALSE(app().state().assistant_tutorial_active.load());
  EXPECT_FALSE(desktop_.window(tutorial::kTutorialWindow).visible);
  EXPECT_TRUE(desktop_.window("main").visible);
  EXPECT_EQ(progress_file(), R"({"runId":"run-1","status":"completed","version":2})");
  EXPECT_EQ(analytics(), std::vector<std::string>{
                             R"({"event":"superpower_tutorial_completed","properties":{}})"});
  // The run's reminder is released before the refresh and the timing call, and the comparison
  // fixes that order.
  EXPECT_EQ(reminders_.calls, (std::vector<std::string>{"release run-1", "refresh", "timing"}));

  // Nine steps with three windows each make 27 events. Preparing is missing because the run is
  // stored there without a transition, while "completed" is announced although no run remains
  // afterwards.
  std::vector<std::string> expected;
  for (const char* s : {"summon", "ask-typing", "ask-input", "thinking", "answer", "next", "guide",
                        "complete", "completed"}) {
    const auto three = kToAll(s);
    expected.insert(expected.end(), three.begin(), three.end());
  }
  EXPECT_EQ(published(), expected);
}

// Where the run's account can show a practice reminder, the guide leads through the reminder
// chapter: typed, Enter, the practice reminder scheduled for the run, and the card's exit.
TEST_F(RunMachineTest, WithAPracticeReminderTheGuideLeadsThroughTheReminderChapter) {
  store_run(Step::Guide);
  // Set before the guide's Next, since that action asks whether the account can practise and picks
  // the branch from the answer.
  reminders_.practice = true;
  ASSERT_TRUE(act(Step::Guide, Action::Next).value());
  EXPECT_EQ(reminders_.asked_for_practice, std::vector<std::string>{kAccount});
  EXPECT_EQ(step(), Step::ReminderTyping);
  ASSERT_TRUE(act(Step::ReminderTyping, Action::Typed).value());
  // Typing alone must not schedule anything; the reminder is made on Enter.
  EXPECT_TRUE(reminders_.calls.empty());
  ASSERT_TRUE(act(Step::ReminderInput, Action::Enter).value());
  EXPECT_EQ(step(), Step::Reminder);
  EXPECT_EQ(reminders_.calls, std::vector<std::string>{"schedule run-1"});
  // Only the card's exit moves on; the page's own actions do not.
  EXPECT_FALSE(act(Step::Reminder, Action::Next).value());
  ASSERT_TRUE(act(Step::Reminder, Action::ReminderExited).value());
  EXPECT_EQ(step(), Step::Complete);
  std::vector<std::string> expected;
  for (const char* s : {"reminder-typing", "reminder-input", "reminder", "complete"}) {
    const auto three = kToAll(s);
    expected.insert(expected.end(), three.begin(), three.end());
  }
  EXPECT_EQ(published(), expected);
}

TEST_F(RunMachineTest, APracticeReminderThatCannotBeScheduledEndsTheRunSkipped) {
  store_run(Step::ReminderInput);
  // The scheduling error reaches the caller unchanged, yet the run must not stay behind in a
  // chapter whose reminder does not exist, so it is ended and recorded as skipped.
  reminders_.scheduled = core::err("Reminder Tutorial is no longer active");
  auto entered = act(Step::ReminderInput, Action::Enter);
  ASSERT_FALSE(entered.ok());
  EXPECT_EQ(entered.error(), "Reminder Tutorial is no longer active");
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_EQ(progress_file(), R"({"runId":"run-1","status":"skipped","version":2})");
}

TEST_F(RunMachineTest, ASkipBeforeTheTimerCancelsItAndTheRunEndsSkipped) {
  store_run(Step::AskInput);
  ASSERT_TRUE(act(Step::AskInput, Action::Enter).value());
  // Entering Thinking arms exactly one timer, and the skip has to remove it; left pending, it
  // would fire into a run that has ended.
  ASSERT_EQ(desktop_.timers().pending(), 1U);
  ASSERT_TRUE(act(Step::Thinking, Action::Skip).value());
  EXPECT_EQ(desktop_.timers().pending(), 0U);
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_EQ(progress_file(), R"({"runId":"run-1","status":"skipped","version":2})");
  EXPECT_TRUE(analytics().empty());
}

TEST_F(RunMachineTest, AnEscapeSkipGivesTheMainWindowBackOnlyWhenTheRunHadTakenTheDesktop) {
  store_run();
  ASSERT_TRUE(act(Step::Preparing, Action::Ready).value());
  // Makes sure the run really hid the main window, otherwise finding it visible below would prove
  // nothing.
  ASSERT_FALSE(desktop_.window("main").visible);
  ASSERT_TRUE(act(Step::Summon, Action::Escape).value());
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_FALSE(desktop_.window(tutorial::kTutorialWindow).visible);
  EXPECT_TRUE(desktop_.window("main").visible);
  EXPECT_FALSE(app().state().assistant_tutorial_active.load());

  // Skipped while still preparing, the run never hid the main window and leaves it as it is.
  desktop_.window("main").visible = false;
  store_run();
  ASSERT_TRUE(act(Step::Preparing, Action::Escape).value());
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_FALSE(desktop_.window("main").visible);
}

TEST_F(RunMachineTest, ALateTimerFindsAnotherRevisionAndChangesNothing) {
  store_run(Step::AskInput);
  ASSERT_TRUE(act(Step::AskInput, Action::Enter).value());
  // The revision is taken after Enter, so it is the one the Thinking timer belongs to. A timer
  // carrying armed - 1 has the right run and step and is still turned down; the same action with
  // armed moves on to Answer.
  const std::uint64_t armed = revision();
  // A timer that fires into an older revision, as one that raced a newer transition would.
  EXPECT_FALSE(act(Step::Thinking, Action::Timer, armed - 1).value());
  EXPECT_EQ(step(), Step::Thinking);
  EXPECT_TRUE(act(Step::Thinking, Action::Timer, armed).value());
  EXPECT_EQ(step(), Step::Answer);
}

// A step action needs both the current run and the current step, so a late click from an old page
// cannot move the run. Escape is accepted with an outdated step, because the user's wish to leave
// holds wherever the run has got to.
TEST_F(RunMachineTest, StaleStepsAreIgnoredByStepActionsButNotByCancels) {
  store_run(Step::AskTyping);
  EXPECT_FALSE(act(Step::Summon, Action::Summon).value());
  EXPECT_FALSE(machine_.advance_impl("another-run", Step::AskTyping, Action::Typed).value());
  EXPECT_EQ(step(), Step::AskTyping);
  EXPECT_TRUE(act(Step::Summon, Action::Escape).value());
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_EQ(progress_file(), R"({"runId":"run-1","status":"skipped","version":2})");
}

TEST_F(RunMachineTest, ActionsWithoutARowChangeNothing) {
  struct Case {
    Step at;
    Action action;
  };
  // An action that does not fit the step answers false, not an error. Complete takes neither Skip
  // nor Escape, so a finished tutorial cannot be turned into a skipped one by the page, and
  // AskTyping needs Typed before Enter.
  const Case cases[] = {
      {Step::Preparing, Action::ReminderReady},
      {Step::Summon, Action::ReminderReady},
      {Step::Summon, Action::Ready},
      {Step::Complete, Action::Skip},
      {Step::Complete, Action::Escape},
      {Step::Next, Action::Timer},
      {Step::Guide, Action::GotIt},
      {Step::AskTyping, Action::Enter},
  };
  for (const Case& c : cases) {
    store_run(c.at);
    EXPECT_FALSE(act(c.at, c.action).value())
        << tutorial::step_name(c.at) << " + " << tutorial::action_name(c.action);
    EXPECT_EQ(step(), c.at);
  }
  // Checked once after all the rows, since a single stray event from any of them would remain in
  // the list.
  EXPECT_TRUE(published().empty());
}

// Unlike Skip and Escape, an interruption is accepted in Complete. Without the user's GotIt the
// run is recorded as skipped, not completed.
TEST_F(RunMachineTest, InterruptedEndsARunInCompleteAsSkipped) {
  store_run(Step::Complete);
  machine_.interrupt();
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_EQ(progress_file(), R"({"runId":"run-1","status":"skipped","version":2})");
}

TEST_F(RunMachineTest, AChangedActivePetCancelsTheRunOnItsNextStepAction) {
  store_run(Step::AskTyping);
  // Changed directly in the settings, so the machine is not told and has to notice on the next
  // action. Typed would fit this step, but the answer is false and the run ends.
  app().state().settings.lock().value()->active_pet_id = "another-pet";
  EXPECT_FALSE(act(Step::AskTyping, Action::Typed).value());
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_EQ(progress_file(), R"({"runId":"run-1","status":"skipped","version":2})");
}

TEST_F(RunMachineTest, AMissingTutorialWindowCancelsTheRunOnEnteringSummon) {
  // The window is missing when Summon is entered, so the step cannot be shown. The active flag
  // must be down afterwards, or the app would go on as if a tutorial held the desktop.
  desktop_.remove_window(tutorial::kTutorialWindow);
  store_run();
  auto entered = act(Step::Preparing, Action::Ready);
  ASSERT_FALSE(entered.ok());
  EXPECT_EQ(entered.error(), tutorial::kTutorialWindowMissing);
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_FALSE(app().state().assistant_tutorial_active.load());
}

TEST_F(RunMachineTest, AFailedPresentationPutsTheRunBackInCompleteForAnotherGotIt) {
  store_run(Step::Complete);
  // Raised by hand because store_run() puts the run into Complete without passing Summon, where
  // the flag is normally set.
  app().state().assistant_tutorial_active = true;
  // A copy is kept so the same window can be added again for the second attempt.
  const FakeWindow main = desktop_.window("main");
  desktop_.remove_window("main");

  auto first = act(Step::Complete, Action::GotIt);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), windows::kMainWindowNotFound);
  // The failed GotIt is undone as a whole: the step, the flag and the focused tutorial window are
  // back, so the user can press the button again. Nothing is recorded as completed until that
  // succeeds.
  EXPECT_EQ(step(), Step::Complete);
  EXPECT_TRUE(app().state().assistant_tutorial_active.load());
  EXPECT_TRUE(desktop_.window(tutorial::kTutorialWindow).visible);
  EXPECT_TRUE(desktop_.window(tutorial::kTutorialWindow).focused);
  EXPECT_TRUE(published().empty()); // the page keeps showing the completion

  desktop_.add_window("main", main);
  EXPECT_TRUE(act(Step::Complete, Action::GotIt).value());
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_EQ(progress_file(), R"({"runId":"run-1","status":"completed","version":2})");
}

TEST_F(RunMachineTest, AFailingPublishCancelsTheRun) {
  store_run(Step::Summon);
  // With the event refused, the pages would not learn of the new step, so the run is cancelled
  // rather than left ahead of what they show.
  emitter_.fail_emits_to_windows("emit refused");
  auto moved = act(Step::Summon, Action::Summon);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), "emit refused");
  EXPECT_EQ(step(), std::nullopt);
}

TEST_F(RunMachineTest, AFailedProgressWriteIsLoggedAndTheRunStillEnds) {
  // A folder where the progress folder belongs makes the write fail.
  const auto path = *tutorial::progress_path(app(), kAccount);
  // The parent of the file's parent is created as a folder, then a plain file is put at the
  // parent's own path, so the progress folder cannot be made.
  ASSERT_TRUE(core::create_folders(path.parent_path().parent_path()).ok());
  ASSERT_TRUE(core::atomic_write(path.parent_path(), "not a folder").ok());
  LogCapture log;
  store_run(Step::Guide);
  ASSERT_TRUE(act(Step::Guide, Action::Skip).value());
  EXPECT_EQ(step(), std::nullopt);
  // The action still succeeds, so the log line is the only sign of the lost record. Searching
  // backwards from position 0 finds the text only at the start, which leaves the system's error
  // text after it open.
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_EQ(log.lines()[0].rfind("[assistant-tutorial] progress persistence failed: ", 0), 0U)
      << log.lines()[0];
}

TEST_F(RunMachineTest, APoisonedRuntimeIsActiveWithoutASnapshot) {
  store_run(Step::Summon);
  // The exception leaves the block while the guard is held, which poisons the lock. The machine
  // then cannot tell whether a run exists and answers as if one did, while snapshot() and
  // monitor() stay empty.
  try {
    auto guard = runtime_.run.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(machine_.active());
  EXPECT_EQ(machine_.snapshot(), std::nullopt);
  EXPECT_EQ(machine_.monitor(), std::nullopt);
  auto moved = act(Step::Summon, Action::Summon);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), core::kPoisonedLock);
  EXPECT_TRUE(machine_.shortcut()); // the press is still not Ask's
}

// The return value says whether the press was taken, not whether the run moved: in AskTyping it is
// true with the step unchanged. The intro event is sent on leaving Summon, so the second press
// after that adds no other.
TEST_F(RunMachineTest, ShortcutTakesEveryPressWhileARunExistsAndMovesOnlySummon) {
  EXPECT_FALSE(machine_.shortcut());
  EXPECT_FALSE(machine_.active());

  store_run(Step::AskTyping);
  EXPECT_TRUE(machine_.shortcut());
  EXPECT_EQ(step(), Step::AskTyping);
  EXPECT_TRUE(analytics().empty());

  store_run(Step::Summon);
  EXPECT_TRUE(machine_.shortcut());
  EXPECT_EQ(step(), Step::AskTyping);
  EXPECT_TRUE(machine_.shortcut());
  EXPECT_EQ(analytics(),
            std::vector<std::string>{
                R"({"event":"superpower_tutorial_intro","properties":{"method":"double_shift"}})"});
}

// Presenting the main window normally ends a running tutorial as skipped. Complete is the
// exception: the run stays and the tutorial window keeps the focus.
TEST_F(RunMachineTest, TheMainWindowHooksSeeTheStepAndPresentingInterruptsOutsideComplete) {
  tutorial::TutorialMainWindowHooks hooks(machine_);
  EXPECT_EQ(hooks.assistant_tutorial_step(), std::nullopt);

  store_run(Step::Complete);
  EXPECT_EQ(hooks.assistant_tutorial_step(), windows::kAssistantTutorialComplete);
  ASSERT_TRUE(windows::present_main_window(app(), app().state(), hooks).ok());
  EXPECT_EQ(step(), Step::Complete); // the finished tutorial keeps the foreground
  EXPECT_TRUE(desktop_.window(tutorial::kTutorialWindow).focused);

  store_run(Step::Guide);
  ASSERT_TRUE(windows::present_main_window(app(), app().state(), hooks).ok());
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_EQ(progress_file(), R"({"runId":"run-1","status":"skipped","version":2})");
}

TEST_F(RunMachineTest, SleepLockAndScreenSleepInterruptARunningTutorial) {
  tutorial::TutorialMainWindowHooks hooks(machine_);
  int resets = 0;
  // The two callbacks refer to resets and hooks by reference, so both are declared first and
  // outlive the event hooks.
  windows::AppWindowEventHooks event_hooks(
      app(), app().state(),
      windows::SkillEventHooks{[&resets] { ++resets; },
                               [&hooks] { hooks.interrupt_assistant_tutorial(); }});
  windows::WindowEvents events(app(), app().state(),
                               windows::WindowEventServices{&hooks_, &event_hooks, &event_hooks_,
                                                            &source_, &pointer_,
                                                            &desktop_.timers()});
  // The handlers must be registered before send(), or the codes would reach nobody.
  events.register_window_events();
  using platform::WindowEventCode;
  for (WindowEventCode code : {WindowEventCode::WillSleep, WindowEventCode::SessionLocked,
                               WindowEventCode::ScreensDidSleep}) {
    // Each event ends the run it finds, so a new one is stored every time.
    store_run(Step::AskInput);
    send(code);
    EXPECT_EQ(step(), std::nullopt) << static_cast<int>(code);
  }
  // One reset for each of the three events, next to the interruption.
  EXPECT_EQ(resets, 3);
  // Waking must not interrupt: a run that exists when DidWake arrives stays at its step.
  store_run(Step::AskInput);
  send(WindowEventCode::DidWake);
  EXPECT_EQ(step(), Step::AskInput);
}

TEST(RunEpochTest, EachStartTakesALargerEpoch) {
  // Only the difference is compared, since the counter is shared and its first value depends on
  // the runs started before.
  const std::uint64_t first = tutorial::next_run_epoch();
  EXPECT_EQ(tutorial::next_run_epoch(), first + 1);
}

} // namespace
} // namespace zorlan::test
