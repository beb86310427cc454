// The reminder tutorial: begun from the main window, its prompt opened from the pet and
// submitted, the practice reminder due a second later, and Done on the practice card.

#include "reminder_delivery_fixture.h"
#include "reminders/reminder_presentation.h"
#include "reminders/reminder_tutorial.h"
#include "reminders/reminder_tutorial_record.h"

#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

using reminders::TutorialPhase;

// Both window steps report success, so any refusal a test sees comes from the reminder state or
// the assistant tutorial and not from a window.
const reminders::TutorialWindows kWindowsOk{[] { return core::Status{}; },
                                            [] { return core::Status{}; }};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure it
// returns an empty id, so the test goes on to report a failure instead of reading a value that is
// not there.
std::string begin(DeliveryFixture& d) {
  auto id = reminders::begin_reminder_tutorial(d.state, {d.scheduler, d.tutorial}, kWindowsOk);
  EXPECT_TRUE(id.ok());
  return id.ok() ? *id : std::string();
}

// Returns a copy, so a test can inspect it and then call commands without holding on to the locked
// state.
std::optional<reminders::ReminderTutorialState> tutorial(DeliveryFixture& d) {
  return (*d.state.reminders.lock())->tutorial;
}

// Builds the JSON form of a bare string for comparing with raw event payloads. Nothing is escaped,
// so the id must not contain quotes or backslashes.
std::string quoted(const std::string& id) {
  return "\"" + id + "\"";
}
std::string id_body(const std::string& id) {
  return R"({"tutorialId":")" + id + R"("})";
}
// deferWindowRefresh goes in as a bare JSON boolean, not as a string. The tests here all leave it
// at false.
std::string ack_body(const std::string& id, bool defer = false) {
  return R"({"tutorialId":")" + id + R"(","deferWindowRefresh":)" + (defer ? "true" : "false") +
         "}";
}

// Counts over all events the emitter has recorded, not just those since the last call, so tests
// compare totals.
std::size_t completions(DeliveryFixture& d) {
  std::size_t n = 0;
  for (const auto& e : d.f.emitter_.events()) {
    n += e.event == "reminder://tutorial-practice-completed" ? 1U : 0U;
  }
  return n;
}

// Begun, opened from the pet and submitted.
std::string scheduled(DeliveryFixture& d) {
  // The order is fixed: a submit is refused until the prompt has been opened. On return the phase
  // is Scheduled and the timer is armed but has not fired, so a test that wants the card must
  // still advance the clock by 1000 ms.
  const std::string id = begin(d);
  EXPECT_EQ(d.call("open_reminder_entry", "{}", "pet").json,
            R"({"kind":"tutorial","tutorialId":")" + id + R"("})");
  EXPECT_TRUE(d.call("submit_reminder_tutorial_prompt", id_body(id), "pet").ok);
  return id;
}

// Opening the prompt between the two begins moves the phase on. A second begin that started afresh
// would show up as a new id or as a phase other than PromptOpened.
TEST(ReminderTutorial, BeginningTwiceResumesTheSameTutorialWithoutResettingIt) {
  DeliveryFixture d;
  d.start({});
  const std::string first = begin(d);
  d.call("open_reminder_entry", "{}", "pet");
  EXPECT_EQ(begin(d), first);
  EXPECT_EQ(tutorial(d)->phase, TutorialPhase::PromptOpened);
}

TEST(ReminderTutorial, BeginningNeedsAnAccountAndNoAssistantTutorialRun) {
  DeliveryFixture d;
  // No account is active before start(), so this first refusal is about the account alone.
  EXPECT_EQ(
      reminders::begin_reminder_tutorial(d.state, {d.scheduler, d.tutorial}, kWindowsOk).error(),
      "sign in before starting Reminder Tutorial");
  d.start({});
  // From here on an account is active and the run is the only obstacle.
  d.tutorial.run = run_target("acct", uuid("run"));
  EXPECT_EQ(
      reminders::begin_reminder_tutorial(d.state, {d.scheduler, d.tutorial}, kWindowsOk).error(),
      "Assistant Tutorial already active");
  EXPECT_FALSE(tutorial(d));
  // The run is still set here, yet the answer is about the window, so the command checks the
  // calling window before it looks at the run.
  EXPECT_EQ(d.call("begin_reminder_tutorial", "{}", "pet").json,
            R"("Reminder Tutorial can only start from main")");
}

TEST(ReminderTutorial, ThePromptSchedulesOnceOpenedAndOnlyOnce) {
  DeliveryFixture d;
  d.start({});
  const std::string id = begin(d);
  // The tutorial exists but its prompt has not been opened, so the right id alone is not enough to
  // schedule it.
  EXPECT_EQ(d.call("submit_reminder_tutorial_prompt", id_body(id), "pet").json,
            R"("open the Reminder Tutorial prompt first")");
  d.call("open_reminder_entry", "{}", "pet");
  // Opening again, even from another window, gives the same prompt and id as long as nothing has
  // been submitted.
  EXPECT_EQ(d.call("open_reminder_entry", "{}", "main").json,
            R"({"kind":"tutorial","tutorialId":")" + id + R"("})");
  ASSERT_TRUE(d.call("submit_reminder_tutorial_prompt", id_body(id), "pet").ok);
  EXPECT_EQ(tutorial(d)->phase, TutorialPhase::Scheduled);
  // Copies the armed timer so its token can be compared after the second submit. That submit
  // succeeds but must leave the first timer running, or the practice reminder would be put off or
  // fire twice.
  const auto armed = (*d.state.reminders.lock())->tutorial_timer;
  ASSERT_TRUE(armed);
  EXPECT_TRUE(d.call("submit_reminder_tutorial_prompt", id_body(id), "pet").ok);
  EXPECT_EQ((*d.state.reminders.lock())->tutorial_timer->token, armed->token);
  // Once scheduled, the entry reports the tutorial as active instead of offering the prompt again.
  EXPECT_EQ(d.call("open_reminder_entry", "{}", "pet").json,
            R"({"kind":"tutorial-active","tutorialId":")" + id + R"("})");
  // A well-formed id of another tutorial and a malformed id are told apart: the first is no longer
  // active, the second fails the UUID check.
  EXPECT_EQ(d.call("submit_reminder_tutorial_prompt", id_body(uuid("other")), "pet").json,
            R"("Reminder Tutorial is no longer active")");
  EXPECT_EQ(d.call("submit_reminder_tutorial_prompt", id_body("not-a-uuid"), "pet").json,
            R"("tutorialId must be a UUID")");
}

TEST(ReminderTutorial, OneSecondLaterThePracticeCardShowsTheSameReminderForTheSameTutorial) {
  DeliveryFixture d;
  d.start({});
  const std::string id = scheduled(d);
  // Clears what scheduling left for the main thread, so the 1 returned after the timer fires comes
  // only from the reminder becoming due.
  d.run_main();
  // Tests both sides of the delay: at 999 ms the phase is still Scheduled, and one more
  // millisecond, 1000 in all, makes it Due.
  d.advance(999);
  EXPECT_EQ(tutorial(d)->phase, TutorialPhase::Scheduled);
  d.advance(1);
  EXPECT_EQ(tutorial(d)->phase, TutorialPhase::Due);
  EXPECT_EQ(d.run_main(), 1);
  // The card is visible, but nextTriggerAt is null because no further reminder is waiting.
  EXPECT_EQ(d.timing_events().back(), R"({"nextTriggerAt":null,"deliveryVisible":true})");
  auto card = reminders::delivery_presentation(*(*d.state.reminders.lock()), {});
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->tutorial);
  EXPECT_EQ(card->tutorial_id, id);
  ASSERT_EQ(card->reminders.size(), 1U);
  EXPECT_EQ(card->reminders[0].trigger_at, DeliveryFixture::at(1000));
  EXPECT_EQ(card->reminders[0], reminders::practice_reminder(id, DeliveryFixture::at(1000)));
  // The reminder id is derived from the tutorial id, so building the practice reminder again for
  // the same tutorial gives the same id.
  EXPECT_EQ(card->reminders[0].id, reminders::deterministic_uuid("reminder-tutorial:" + id));
}

TEST(ReminderTutorial, SigningOutWithinTheSecondLeavesTheTimerWithoutEffect) {
  DeliveryFixture d;
  d.start({});
  scheduled(d);
  // A null accountId signs out. The timer armed by scheduled() is now left without a tutorial to
  // deliver.
  ASSERT_TRUE(
      d.call("activate_reminder_account", R"({"accountId":null,"accountEpoch":2})", "main").ok);
  d.run_main();
  // Counted after run_main(), so events caused by the sign-out itself are included and any
  // increase must come from the timer.
  const auto events = d.f.emitter_.events().size();
  d.advance(1000);
  EXPECT_FALSE(tutorial(d));
  EXPECT_EQ(d.run_main(), 0);
  EXPECT_EQ(d.f.emitter_.events().size(), events);
}

TEST(ReminderTutorial, DoneIsAnsweredOnceAndOnlyWhileThePracticeIsDue) {
  DeliveryFixture d;
  d.start({});
  const std::string id = scheduled(d);
  // The phase is still Scheduled, so there is no card to answer yet.
  EXPECT_EQ(d.call("acknowledge_reminder_tutorial", ack_body(id)).json,
            R"("Reminder Tutorial delivery is no longer active")");
  d.advance(1000);
  EXPECT_EQ(d.call("acknowledge_reminder_tutorial", ack_body(id), "pet").json,
            R"("Reminder Tutorial can only be acknowledged from reminder")");
  EXPECT_TRUE(d.call("acknowledge_reminder_tutorial", ack_body(id)).ok);
  // Repeating Done is answered with success but sends no second completion event, so a double
  // click does no harm.
  EXPECT_TRUE(d.call("acknowledge_reminder_tutorial", ack_body(id)).ok);
  EXPECT_EQ(completions(d), 1U);
  EXPECT_FALSE(tutorial(d));
  for (const auto& e : d.f.emitter_.events()) {
    if (e.event == "reminder://tutorial-practice-completed") {
      // The payload is the id as a bare JSON string, not an object with a field.
      EXPECT_EQ(e.payload, quoted(id));
    }
  }
}

TEST(ReminderTutorial, AnOwnedSchedulingShowsTheCardAtOnceAndItsDoneWaitsForTheRun) {
  // The run's step must behave the same whether its tutorial record is already there, with the
  // prompt opened, or has to be created.
  for (const bool record_exists : {true, false}) {
    DeliveryFixture d;
    d.start({});
    const std::string run = uuid("run");
    if (record_exists) {
      (*d.state.reminders.lock())->tutorial =
          reminders::ReminderTutorialState{run, std::nullopt, TutorialPhase::PromptOpened};
    }
    d.run_main();
    // Without a record the run's step creates it: nothing else ever would.
    ASSERT_TRUE(
        reminders::schedule_tutorial_impl(d.f.app(), d.state, {d.scheduler, d.tutorial}, run, true)
            .ok())
        << record_exists;
    // An owned scheduling, the last argument being true, skips the one-second wait: the phase is
    // Due at once, the trigger time is the current time, 0, and no timer is armed.
    EXPECT_EQ(tutorial(d)->phase, TutorialPhase::Due);
    EXPECT_EQ(tutorial(d)->trigger_at, DeliveryFixture::at(0));
    EXPECT_EQ(d.run_main(), 1);
    EXPECT_FALSE((*d.state.reminders.lock())->tutorial_timer);
    // The run carries the same id as the tutorial. Done therefore parks the tutorial in
    // AcknowledgedInRun and sends no completion event, where a tutorial begun by the user would be
    // removed and reported.
    d.tutorial.run = run_target("acct", run);
    EXPECT_TRUE(d.call("acknowledge_reminder_tutorial", ack_body(run)).ok);
    EXPECT_EQ(tutorial(d)->phase, TutorialPhase::AcknowledgedInRun);
    EXPECT_EQ(completions(d), 0U);
    EXPECT_TRUE(d.tutorial.lock_was_free);
  }
}

// An assistant tutorial run's practice card, due at once and acknowledged.
std::string acknowledged_in_run(DeliveryFixture& d) {
  // One id serves as both run id and tutorial id; that match ties the acknowledgement and the
  // later exit to this run.
  const std::string run = uuid("run");
  d.tutorial.run = run_target("acct", run);
  EXPECT_TRUE(
      reminders::schedule_tutorial_impl(d.f.app(), d.state, {d.scheduler, d.tutorial}, run, true)
          .ok());
  d.run_main();
  EXPECT_TRUE(d.call("acknowledge_reminder_tutorial", ack_body(run)).ok);
  // Both run_main() calls clear pending work, so a caller that counts the next one sees only what
  // its own step caused.
  d.run_main();
  return run;
}

TEST(ReminderTutorial, ClosingThePracticeCardTakesTheRunOutOfItsReminderStep) {
  DeliveryFixture d;
  d.start({});
  const std::string run = acknowledged_in_run(d);

  // A wrong window is rejected with an error, while an unknown run id is merely answered false.
  // Neither may reach the run, so exited stays empty.
  EXPECT_EQ(d.call("finish_assistant_tutorial_reminder_exit", id_body(run), "pet"),
            app::commands::reject("Reminder exit requires reminder window"));
  EXPECT_EQ(d.call("finish_assistant_tutorial_reminder_exit", id_body(uuid("other"))).json,
            "false");
  EXPECT_TRUE(d.tutorial.exited.empty());

  // A successful exit does three things: it tells the run, removes the tutorial, and leaves one
  // piece of work for the main thread.
  const auto exited = d.call("finish_assistant_tutorial_reminder_exit", id_body(run));
  EXPECT_EQ(exited.json, "true");
  EXPECT_EQ(d.tutorial.exited, std::vector<std::string>{run});
  EXPECT_FALSE(tutorial(d));
  EXPECT_EQ(d.run_main(), 1);
  // The acknowledgement is remembered: a repeated exit is the run's to refuse.
  EXPECT_EQ((*d.state.reminders.lock())->acknowledged_tutorial_id, run);
  // exit_answer is what the run replies. Because the acknowledgement is kept, the repeated exit
  // still asks the run, and its false or its error is passed on to the caller.
  d.tutorial.exit_answer = false;
  EXPECT_EQ(d.call("finish_assistant_tutorial_reminder_exit", id_body(run)).json, "false");
  d.tutorial.exit_answer = core::err("assistant tutorial state unavailable");
  EXPECT_EQ(d.call("finish_assistant_tutorial_reminder_exit", id_body(run)),
            app::commands::reject("assistant tutorial state unavailable"));
  EXPECT_TRUE(d.tutorial.lock_was_free);
}

TEST(ReminderTutorial, AnEndedRunTakesOnlyItsOwnTutorialWithIt) {
  DeliveryFixture d;
  d.start({});
  const std::string run = acknowledged_in_run(d);
  // Releasing another run's id must leave both the tutorial and the remembered acknowledgement in
  // place.
  reminders::release_assistant_tutorial_run(d.f.app(), d.state, uuid("other"));
  EXPECT_TRUE(tutorial(d));
  EXPECT_EQ((*d.state.reminders.lock())->acknowledged_tutorial_id, run);

  reminders::release_assistant_tutorial_run(d.f.app(), d.state, run);
  EXPECT_FALSE(tutorial(d));
  EXPECT_FALSE((*d.state.reminders.lock())->acknowledged_tutorial_id);
  // exit_answer still has its default, which gave true for an acknowledged run in the test above,
  // so this false comes from the forgotten acknowledgement.
  EXPECT_EQ(d.call("finish_assistant_tutorial_reminder_exit", id_body(run)).json, "false");

  // A run that ends while its practice reminder still waits for its timer cancels the timer.
  d.tutorial.run.reset();
  // With no run set, the tutorial can be begun by the user's path, which is the one that arms a
  // timer.
  const std::string next = scheduled(d);
  ASSERT_TRUE((*d.state.reminders.lock())->tutorial_timer);
  reminders::release_assistant_tutorial_run(d.f.app(), d.state, next);
  EXPECT_FALSE((*d.state.reminders.lock())->tutorial_timer);
  // Goes well past the one-second delay to show that the cancelled timer brings nothing back.
  d.f.timers_.advance(std::chrono::seconds(2));
  EXPECT_FALSE(tutorial(d));
}

// The assistant tutorial asks before it leads into its reminder chapter.
TEST(ReminderTutorial, ARunCanShowAPracticeReminderOnlyForTheActiveAccountAndNoOtherTutorial) {
  const std::string run = uuid("run");
  DeliveryFixture d;
  d.start({});
  // Each refusal below has a single cause, because every obstacle is undone before the next one is
  // set.
  EXPECT_TRUE(reminders::practice_reminder_available(d.state, "acct", run));
  EXPECT_FALSE(reminders::practice_reminder_available(d.state, "another", run));

  (*d.state.reminders.lock())->tutorial =
      reminders::ReminderTutorialState{run, std::nullopt, TutorialPhase::PromptOpened};
  // A tutorial under way does not stand in the way when its id is the run's own.
  EXPECT_TRUE(reminders::practice_reminder_available(d.state, "acct", run));
  (*d.state.reminders.lock())->tutorial.reset();
  begin(d); // one the user began from the main window is under way
  EXPECT_FALSE(reminders::practice_reminder_available(d.state, "acct", run));

  (*d.state.reminders.lock())->tutorial.reset();
  (*d.state.reminders.lock())->unavailable = "unsupported reminder state schema version 1";
  EXPECT_FALSE(reminders::practice_reminder_available(d.state, "acct", run));
  (*d.state.reminders.lock())->unavailable.reset();
  (*d.state.reminders.lock())->active_account.reset();
  EXPECT_FALSE(reminders::practice_reminder_available(d.state, "acct", run));
}

TEST(ReminderTutorial, MarkingTheGuideOpenedWritesOnlyAHandOffOfThisRun) {
  DeliveryFixture d;
  auto account = account_with({});
  // The hand-off names run-1 and is not yet opened; a call has to match both the account and this
  // run to change it.
  account.tutorial_handoff = reminders::TutorialHandoff{"run-1", false};
  d.start(account);
  const auto body = [](const char* account_id, const char* run) {
    return R"({"accountId":")" + std::string(account_id) + R"(","runId":")" + run + R"("})";
  };
  EXPECT_EQ(d.call("mark_reminder_tutorial_opened", body("other", "run-1"), "main").json,
            R"("Reminder account changed")");
  // A different run is accepted without an error but writes nothing. The file does not exist yet,
  // so its absence proves that no save took place.
  EXPECT_TRUE(d.call("mark_reminder_tutorial_opened", body("acct", "run-2"), "main").ok);
  EXPECT_FALSE(d.file_exists());
  EXPECT_TRUE(d.call("mark_reminder_tutorial_opened", body("acct", "run-1"), "main").ok);
  EXPECT_TRUE(d.file_exists());
  EXPECT_TRUE(d.account().tutorial_handoff->opened);
  EXPECT_EQ(d.call("mark_reminder_tutorial_opened", body("acct", "run-1"), "reminder").json,
            R"("Reminder guide belongs to Main")");
}

TEST(ReminderEntry, WithoutATutorialTheMainWindowOpensItsReminderManager) {
  DeliveryFixture d;
  d.start({});
  // The main window must exist before the command, which is expected to make it visible.
  d.f.desktop_.add_window("main");
  const auto reply = d.call("open_reminder_entry", "{}", "pet");
  EXPECT_EQ(reply.json, R"({"kind":"manager","tutorialId":null})");
  EXPECT_TRUE(d.f.desktop_.window("main").visible);
  const auto events = d.f.emitter_.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().label, "main");
  EXPECT_EQ(events.back().event, "reminder://open-manager");
  // The card's own window may not open the entry, whatever the tutorial state.
  EXPECT_EQ(d.call("open_reminder_entry", "{}", "reminder").json,
            R"("Reminder can only be opened from main or pet")");
}

} // namespace
} // namespace zorlan::test
