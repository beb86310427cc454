// Grouping due reminders by their UTC minute, and delivery through the timer with its gates.
// The manual clock starts at 22:13:20Z, so the next minute begins 40 s later.

#include "core/log.h"
#include "reminder_delivery_fixture.h"
#include "reminders/reminder_grouping.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

using reminders::instant_of_ms;
using reminders::present_scheduled_group;
using reminders::ReminderDeliveryMember;

// The generation is fixed at 1, so this fits cards whose reminders were built at generation 1. A
// member with another generation has to be spelled out, as the edited reminder at generation 2 is
// further down.
std::vector<ReminderDeliveryMember> members(std::initializer_list<const char*> names) {
  std::vector<ReminderDeliveryMember> out;
  for (const char* n : names) {
    out.push_back({uuid(n), 1});
  }
  return out;
}

TEST(ReminderGrouping, TheMinuteOfAnInstantRoundsTowardsTheEarlierMinuteAlsoBefore1970) {
  using std::chrono::seconds;
  const auto at = [](std::int64_t s) { return reminders::Instant(seconds(s)); };
  EXPECT_EQ(reminders::utc_minute(at(0)), 0);
  EXPECT_EQ(reminders::utc_minute(at(59)), 0);
  EXPECT_EQ(reminders::utc_minute(at(60)), 1);
  // Before 1970 rounding down and truncating differ: -1 / 60 truncates to 0, but the second
  // belongs to minute -1. -60 is exactly the start of minute -1, and -61 already falls in -2.
  EXPECT_EQ(reminders::utc_minute(at(-1)), -1);
  EXPECT_EQ(reminders::utc_minute(at(-60)), -1);
  EXPECT_EQ(reminders::utc_minute(at(-61)), -2);
}

TEST(ReminderGrouping, WhatJoinsTheCardAndInWhichOrder) {
  // 22:13:20 plus 40 s is 22:14:00, and t is 22:14:05. Both lie in one minute, so the case that is
  // not collected is decided by the timer's moment and not by the minute.
  const std::string minute_start = DeliveryFixture::at(40'000); // 22:14:00
  const std::string t = DeliveryFixture::at(45'000);
  struct Case {
    const char* name;
    reminders::ReminderAccountState account;
    std::vector<ReminderDeliveryMember> visible_before;
    bool found;
    std::vector<ReminderDeliveryMember> visible_after;
  };
  const Case cases[] = {
      {"acknowledged at its generation stays off",
       account_with({due_at("a", t, 2, 2)}),
       {},
       false,
       {}},
      {"already on the card is not added twice", account_with({due_at("a", t)}), members({"a"}),
       false, members({"a"})},
      {"due before the timer's moment is not collected",
       account_with({due_at("a", minute_start)}),
       {},
       false,
       {}},
      {"equal due times are ordered by id bytes", account_with({due_at("z", t), due_at("a", t)}),
       members({"z"}), true, members({"a", "z"})},
      {"a member whose reminder is gone makes the group a new minute's",
       account_with({due_at("a", t)}), members({"gone"}), true, members({"a"})},
  };
  for (const Case& c : cases) {
    // The cases are const and the call changes the account it is given, so it works on a copy.
    auto account = c.account;
    account.delivery.visible = c.visible_before;
    // Taken after the card is set, so the comparison below covers the whole account, card
    // included.
    const auto before = account;
    EXPECT_EQ(present_scheduled_group(account, instant_of_ms(kStartMs + 45'000),
                                      instant_of_ms(kStartMs + 45'500)),
              c.found)
        << c.name;
    // Vector equality also checks the order: z was on the card first, yet a precedes it once both
    // share a due time.
    EXPECT_EQ(account.delivery.visible, c.visible_after) << c.name;
    if (!c.found) {
      EXPECT_EQ(account, before) << c.name;
    }
  }
}

// 45 s and 80 s after the start are 22:14:05 and 22:14:40, so both reminders share a minute. They
// are listed latest first to show that the card's order does not come from the input.
TEST(ReminderGrouping, ALaterReminderOfTheSameMinuteIsAppendedAndMovesTheDeadline) {
  DeliveryFixture d;
  d.start(account_with(
      {due_at("late", DeliveryFixture::at(80'000)), due_at("early", DeliveryFixture::at(45'000))}));
  d.advance(45'000);
  EXPECT_EQ(d.account().delivery.visible, members({"early"}));
  EXPECT_EQ(d.account().delivery.auto_dismiss_at_ms, kStartMs + 45'000 + 600'000);
  // 45 s plus 35 s reaches the second due time exactly. The deadline is counted anew from this
  // delivery, moving from 645 s to 680 s after the start.
  d.advance(35'000);
  EXPECT_EQ(d.account().delivery.visible, members({"early", "late"}));
  EXPECT_EQ(d.account().delivery.auto_dismiss_at_ms, kStartMs + 80'000 + 600'000);
}

TEST(ReminderGrouping, ANewMinutesGroupReplacesTheOldOneWhoseRemindersStayUnanswered) {
  DeliveryFixture d;
  // 30 s gives 22:13:50 and 50 s gives 22:14:10, so the two fall in different minutes although
  // they are 20 s apart.
  d.start(account_with(
      {due_at("old", DeliveryFixture::at(30'000)), due_at("new", DeliveryFixture::at(50'000))}));
  d.advance(30'000);
  EXPECT_EQ(d.account().delivery.visible, members({"old"}));
  d.advance(20'000);
  EXPECT_EQ(d.account().delivery.visible, members({"new"}));
  // Being replaced on the card must not count as an acknowledgement.
  EXPECT_EQ(d.account().reminders[uuid("old")].acknowledged_schedule_generation, std::nullopt);
}

TEST(ReminderGrouping,
     AReminderEditedJustBeforeDeliveryWritesNothingAndTheTimerWaitsForItsNewTime) {
  DeliveryFixture d;
  d.start(account_with({due_at("edited", DeliveryFixture::at(2000))}));
  {
    // The edit goes straight into the state, past the commit path, so the scheduler is not told of
    // it. The block releases the lock before the delivery is called.
    auto guard = d.state.reminders.lock();
    auto& r = (*guard)->state.accounts["acct"].reminders[uuid("edited")];
    r.trigger_at = DeliveryFixture::at(4000);
    r.schedule_generation = 2;
  }
  d.f.clock_.advance(std::chrono::milliseconds(2000));
  // Delivery is called by hand for the old moment. Nothing is due at 2 s any more, so no file may
  // appear.
  d.scheduler.deliver_scheduled_group({"acct", 1}, instant_of_ms(kStartMs + 2000));
  EXPECT_FALSE(d.file_exists());
  EXPECT_TRUE(d.account().delivery.visible.empty());
  EXPECT_TRUE(d.armed());
  d.advance(2000);
  EXPECT_EQ(d.account().delivery.visible,
            (std::vector<ReminderDeliveryMember>{{uuid("edited"), 2}}));
}

TEST(ReminderGrouping, ARefusedDeliveryKeepsLaterRemindersScheduled) {
  struct Case {
    const char* name;
    std::function<void(DeliveryFixture&)> refuse;
    std::function<void(DeliveryFixture&)> allow;
  };
  const Case cases[] = {
      {"another account's pet cache",
       [](DeliveryFixture& d) {
         **d.state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"other", {}};
       },
       [](DeliveryFixture& d) {
         **d.state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"acct", {}};
       }},
      {"no pet cache", [](DeliveryFixture& d) { (*d.state.user_pet_cache.lock())->reset(); },
       [](DeliveryFixture& d) {
         **d.state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"acct", {}};
       }},
      {"a failed write",
       [](DeliveryFixture& d) { std::filesystem::create_directories(d.file() / "in-the-way"); },
       [](DeliveryFixture& d) { std::filesystem::remove_all(d.file()); }},
  };
  for (const Case& c : cases) {
    DeliveryFixture d;
    LogCapture log;
    d.start(account_with(
        {due_at("first", DeliveryFixture::at(1000)), due_at("second", DeliveryFixture::at(3000))}));
    // Refusing comes after the start, so that only the delivery meets the closed gate. For the
    // failed write, a directory holding a child occupies the state file's path.
    c.refuse(d);
    d.advance(1000);
    EXPECT_TRUE(d.account().delivery.visible.empty()) << c.name;
    EXPECT_TRUE(d.armed()) << c.name;
    c.allow(d);
    // This is the 3 s mark. The first reminder, due at 1 s, lies before the timer's moment and is
    // left out even though its minute is the same.
    d.advance(2000);
    // The refused reminder is not delivered late; the later one arrives on time.
    EXPECT_EQ(d.account().delivery.visible, members({"second"})) << c.name;
    if (std::string(c.name) == "a failed write") {
      const auto lines = log.lines();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("failed to persist due delivery") != std::string::npos;
      }));
    }
  }
}

} // namespace
} // namespace zorlan::test
