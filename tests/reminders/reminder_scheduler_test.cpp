// The due-time timer over the manual clock: when it arms, how often it wakes, and how the two
// delivery gates disarm and re-arm it.

#include "app/owner_records.h"
#include "reminder_delivery_fixture.h"

#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

using reminders::first_wait;
using reminders::instant_of_ms;

// Runs the reminder timer against a hand-driven clock and looks at what ends up on the delivery
// card. Most tests load one account into a DeliveryFixture, step the clock with advance, then read
// the card, the armed flag or the timing state; on_card does the card lookup by the id that uuid
// derives from a short name. Due times are offsets from the fixture's start moment, so at(2000)
// falls due two seconds in. A few tests skip the fixture's start and fill the runtime by hand, to
// choose the lower bound or the tutorial phase themselves.
bool on_card(DeliveryFixture& d, const std::string& name) {
  for (const auto& m : d.account().delivery.visible) {
    if (m.reminder_id == uuid(name)) {
      return true;
    }
  }
  return false;
}

TEST(ReminderScheduler, FirstWaitIsTheTimeToTheDueMomentWithinOneMillisecondAndOneSecond) {
  struct Case {
    std::int64_t due_in_ms;
    std::int64_t wait_ms;
  };
  for (const Case c :
       {Case{300, 300}, Case{600'000, 1000}, Case{1000, 1000}, Case{0, 1}, Case{-5000, 1}}) {
    const auto now = reminders::Instant(std::chrono::milliseconds(kStartMs));
    // The wait is the time left, held between 1 and 1000 ms: 300 stays 300, 600'000 is cut to
    // 1000, and both 0 and -5000 are raised to 1, so an overdue moment still gets a real, short
    // wait.
    EXPECT_EQ(first_wait(now, now + std::chrono::milliseconds(c.due_in_ms)).count(), c.wait_ms)
        << c.due_in_ms;
  }
  // At the ends of the clock's range nothing overflows.
  using reminders::Instant;
  // The plain difference of these two instants does not fit the clock's signed tick count, so the
  // wait has to be bounded without first computing it.
  EXPECT_EQ(first_wait(Instant::min(), Instant::max()).count(), 1000);
  EXPECT_EQ(first_wait(Instant::max(), Instant::min()).count(), 1);
  EXPECT_EQ(first_wait(Instant::max() - std::chrono::milliseconds(300), Instant::max()).count(),
            300);
}

// A date beyond the clock's range (a back end's snapshot may hold one) is never due: the
// reminder due within the hour still comes first, and the far one never joins a card.
TEST(ReminderScheduler, AReminderBeyondTheClocksRangeIsNeverDue) {
  DeliveryFixture d;
  d.start(account_with(
      {due_at("far", "2611-06-01T09:00:00Z"), due_at("soon", DeliveryFixture::at(30'000))}));
  EXPECT_EQ(d.timing().next_trigger_at, DeliveryFixture::at(30'000));
  d.advance(30'000);
  EXPECT_TRUE(on_card(d, "soon"));
  EXPECT_FALSE(on_card(d, "far"));
  d.advance(120'000);
  EXPECT_FALSE(on_card(d, "far"));
  // Once "soon" is on the card, the far date is what remains as the next trigger. It is reported
  // in its own text even though it is never delivered.
  EXPECT_EQ(d.timing().next_trigger_at, "2611-06-01T09:00:00Z");
}

TEST(ReminderScheduler, AReminderDueAtTheMomentOfSchedulingIsNeverScheduledNorDelivered) {
  DeliveryFixture d;
  // The lower bound is exclusive: a due time equal to the moment of scheduling does not count as
  // later, so no timer is armed at all.
  d.start(account_with({due_at("now", DeliveryFixture::at(0))}));
  EXPECT_FALSE(d.armed());
  d.advance(5000);
  EXPECT_TRUE(d.account().delivery.visible.empty());
}

TEST(ReminderScheduler, AFarReminderWakesOncePerSecondAndIsDeliveredAtItsSecond) {
  DeliveryFixture d;
  d.start(account_with({due_at("far", DeliveryFixture::at(600'000))}));
  // Read after start, so the arming done at scheduling is already in this number and only the
  // re-armings made on later wakes are counted below.
  const auto first_token = (*d.state.reminders.lock())->next_timer_token;
  d.advance(599'999);
  EXPECT_FALSE(on_card(d, "far"));
  EXPECT_TRUE(d.armed());
  // One arming per second waited: the first at scheduling, then one per wake.
  EXPECT_EQ((*d.state.reminders.lock())->next_timer_token - first_token, 599U);
  d.advance(1);
  EXPECT_TRUE(on_card(d, "far"));
  EXPECT_FALSE(d.armed()); // nothing else is due
  EXPECT_EQ(d.run_main(), 1);
  EXPECT_TRUE(d.file_exists());
}

TEST(ReminderScheduler, ANearReminderIsDeliveredAfterItsOwnWait) {
  DeliveryFixture d;
  d.start(account_with({due_at("near", DeliveryFixture::at(300))}));
  // 300 ms is under the one-second cap, so the first wait is the whole wait: nothing at 299,
  // delivery at 300.
  d.advance(299);
  EXPECT_FALSE(on_card(d, "near"));
  d.advance(1);
  EXPECT_TRUE(on_card(d, "near"));
}

TEST(ReminderScheduler, ADueTimeAfterTheLowerBoundButAlreadyPastIsDeliveredAtOnce) {
  DeliveryFixture d;
  {
    // The state is filled in directly so that the test, not the start-up path, picks the lower
    // bound. The guard ends with its block, so the lock is not held during the reschedule call.
    auto guard = d.state.reminders.lock();
    (*guard)->state.accounts["acct"] = account_with({due_at("missed", DeliveryFixture::at(-2000))});
    (*guard)->active_account = reminders::ActiveAccount{"acct", 1};
  }
  // The bound lies 5000 ms back and the due time 2000 ms back, so the reminder is after the bound
  // and still owed. Its remaining time is negative, which gives the 1 ms wait advanced below.
  d.scheduler.reschedule_after(
      reminders::LowerBound{{"acct", 1}, reminders::instant_of_ms(kStartMs - 5000)});
  ASSERT_TRUE(d.armed());
  d.advance(1);
  EXPECT_TRUE(on_card(d, "missed"));
}

TEST(ReminderScheduler, ALowerBoundOfAnotherEpochCountsFromNow) {
  DeliveryFixture d;
  {
    auto guard = d.state.reminders.lock();
    (*guard)->state.accounts["acct"] = account_with({due_at("missed", DeliveryFixture::at(-2000))});
    (*guard)->active_account = reminders::ActiveAccount{"acct", 1};
  }
  // The bound names epoch 2 while epoch 1 is active, so its earlier moment is not used. Counted
  // from now, a due time 2000 ms back is already past and nothing is armed.
  d.scheduler.reschedule_after(
      reminders::LowerBound{{"acct", 2}, reminders::instant_of_ms(kStartMs - 5000)});
  EXPECT_FALSE(d.armed());
}

TEST(ReminderScheduler, OnlyUnansweredOccurrencesNotOnTheCardArmTheTimer) {
  struct Case {
    const char* name;
    reminders::Reminder r;
    bool on_card;
    bool armed;
  };
  const std::string later = DeliveryFixture::at(60'000);
  const Case cases[] = {
      {"unanswered", due_at("r", later), false, true},
      {"acknowledged", due_at("r", later, 2, 2), false, false},
      {"snoozed after an acknowledgement", due_at("r", later, 3, 2), false, true},
      {"on the card at its generation", due_at("r", later, 2), true, false},
      {"on the card at an older generation", due_at("r", later, 3), true, true},
      {"unreadable due time", due_at("r", "tomorrow at nine"), false, false},
  };
  for (const Case& c : cases) {
    DeliveryFixture d;
    auto account = account_with({c.r});
    if (c.on_card) {
      // The card entry has generation 2 in each case that has one. A reminder at generation 2 is
      // therefore already shown, while one at generation 3 has been rescheduled since and must arm
      // the timer again.
      account.delivery.visible.push_back({c.r.id, 2});
    }
    d.start(account);
    EXPECT_EQ(d.armed(), c.armed) << c.name;
  }
}

TEST(ReminderScheduler, LockingDisarmsAndAfterUnlockingOnlyLaterRemindersAreDelivered) {
  DeliveryFixture d;
  d.start(account_with({due_at("while-locked", DeliveryFixture::at(2000)),
                        due_at("after", DeliveryFixture::at(10'000))}));
  ASSERT_TRUE(d.armed());
  (*d.state.wellness_system_state.lock())->locked = true;
  d.scheduler.handle_system_state_change("locked");
  EXPECT_FALSE(d.armed());
  EXPECT_EQ(d.run_main(), 1); // the card follows the gate
  d.advance(5000);
  (*d.state.wellness_system_state.lock())->locked = false;
  // The clock stands at 5000 here. Re-arming counts from this moment, so the reminder due at 2000
  // is passed over and the one due at 10'000 is reached by the next advance.
  d.scheduler.handle_system_state_change("active");
  EXPECT_TRUE(d.armed());
  d.advance(5000);
  EXPECT_FALSE(on_card(d, "while-locked"));
  EXPECT_TRUE(on_card(d, "after"));
}

TEST(ReminderScheduler, AskUnavailableDisarmsAndAvailableAgainReArmsFromNow) {
  DeliveryFixture d;
  d.start(account_with({due_at("while-off", DeliveryFixture::at(2000)),
                        due_at("after", DeliveryFixture::at(10'000))}));
  d.state.ask_shortcut_available = false;
  d.scheduler.handle_capability_change();
  EXPECT_FALSE(d.armed());
  d.advance(5000);
  EXPECT_TRUE(d.account().delivery.visible.empty());
  d.state.ask_shortcut_available = true;
  d.scheduler.handle_capability_change();
  d.advance(5000);
  EXPECT_FALSE(on_card(d, "while-off"));
  EXPECT_TRUE(on_card(d, "after"));
}

TEST(ReminderScheduler, TheTutorialsScheduledPracticeComesFirstAndItsDueCardCountsAsVisible) {
  reminders::ReminderRuntime runtime;
  runtime.active_account = reminders::ActiveAccount{"acct", 1};
  runtime.state.accounts["acct"] = account_with({due_at("account", DeliveryFixture::at(600'000))});
  runtime.tutorial = reminders::ReminderTutorialState{uuid("tutorial"), DeliveryFixture::at(1000),
                                                      reminders::TutorialPhase::Scheduled};
  const auto now = instant_of_ms(kStartMs);
  EXPECT_EQ(reminders::timing_state(runtime, now),
            (reminders::ReminderTimingState{DeliveryFixture::at(1000), false}));
  // In the Due phase the practice no longer supplies the next trigger, so the account's own
  // reminder takes over, and deliveryVisible turns true although the account's card is empty.
  runtime.tutorial->phase = reminders::TutorialPhase::Due;
  EXPECT_EQ(reminders::timing_state(runtime, now),
            (reminders::ReminderTimingState{DeliveryFixture::at(600'000), true}));
  EXPECT_EQ(reminders::timing_state_json({DeliveryFixture::at(1000), true}),
            R"({"nextTriggerAt":")" + DeliveryFixture::at(1000) + R"(","deliveryVisible":true})");
}

TEST(ReminderScheduler, TheTimingCommandAnswersMainAndPetAndRefusesTheCard) {
  DeliveryFixture d;
  d.start(account_with({due_at("r", "2023-11-15T01:13:20+02:00")}));
  const auto reply = d.call("get_reminder_timing_state", "{}", "pet");
  EXPECT_TRUE(reply.ok);
  // Written with the offset its own text carries.
  EXPECT_EQ(reply.json, R"({"nextTriggerAt":"2023-11-15T01:13:20+02:00","deliveryVisible":false})");
  const auto refused = d.call("get_reminder_timing_state", "{}", "reminder");
  EXPECT_FALSE(refused.ok);
  // A refusal is itself a JSON string, hence the quotes inside the expected text.
  EXPECT_EQ(refused.json, "\"reminder timing requires main or pet window\"");
}

TEST(ReminderScheduler, DeliveryEmitsTheTimingStateAndCallsNoWindowUnderTheLock) {
  DeliveryFixture d;
  d.start(account_with({due_at("r", DeliveryFixture::at(1000))}));
  d.advance(1000);
  d.run_main();
  const auto events = d.timing_events();
  ASSERT_FALSE(events.empty());
  // The last event must show the state after delivery: the only reminder is on the card, so no
  // next trigger remains and the card counts as visible.
  EXPECT_EQ(events.back(), R"({"nextTriggerAt":null,"deliveryVisible":true})");
  EXPECT_TRUE(d.window.lock_was_free);
  EXPECT_TRUE(d.locked_window_calls.empty());
}

} // namespace
} // namespace zorlan::test
