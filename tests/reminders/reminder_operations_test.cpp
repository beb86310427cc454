// Committing operations: what is refused, what changes, what is queued and written.

#include "reminder_builders.h"
#include "reminder_fixture.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::reminders {
namespace {

using test::account_with;
using test::reminder;
using test::ReminderFixture;
using test::state_with;
using test::uuid;

// The exact order expected after a successful commit; tests compare the whole list, so an extra or
// repeated call fails too.
const std::vector<std::string> kFollowUps{"refresh", "emit", "reschedule"};
const std::string kR = uuid("r");
const std::string kOp = uuid("op");

std::string actor_json(const std::string& actor) {
  return R"("actor":)" + actor;
}
std::string op(const std::string& kind, const std::string& rest, const std::string& id = kOp,
               const std::string& actor = R"({"kind":"user"})") {
  // rest is a list of members without a leading comma, which is added here only when there is
  // something to add. An empty rest, as for a delete, thus leaves no stray comma.
  return R"({"kind":")" + kind + R"(","operationId":")" + id + R"(","reminderId":")" + kR +
         R"(",)" + actor_json(actor) + (rest.empty() ? "" : "," + rest) + "}";
}
std::string create(const std::string& id = kOp, const std::string& extra = "") {
  // Unlike the rest of op, extra must bring its own leading comma, because it is appended directly
  // to the members above.
  return op("create",
            R"("content":"Call mum","triggerAt":"2026-03-01T09:30:00Z","source":{"kind":"ask"})" +
                extra,
            id);
}

// Later than activation, so the card does not expire then.
constexpr std::int64_t kCardDeadline = static_cast<std::int64_t>(test::kStartMs) + 600'000;

// An account with reminder r at generation 3 on the card, acknowledged or not.
ReminderStateFile started(std::optional<std::uint64_t> acknowledged = std::nullopt,
                          std::uint64_t generation = 3) {
  // The reminder and its card member get the same generation. An acknowledgement equal to that
  // generation makes the reminder answered while it still sits on the card.
  ReminderStateFile file = state_with(
      "acct", account_with({reminder("r", generation, acknowledged, "2026-03-01T09:30:00Z")}));
  file.accounts["acct"].delivery.visible = {{kR, generation}};
  file.accounts["acct"].delivery.auto_dismiss_at_ms = kCardDeadline;
  return file;
}

TEST(ReminderOperations, RefusesAnInvalidOperationBeforeLookingAnythingUp) {
  ReminderFixture t;
  t.start(std::nullopt);
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  // Activation may have recorded follow-ups of its own; clearing them lets the check at the end
  // speak for the commits alone.
  t.follow_ups.calls.clear();
  // Exactly at the limit. The case for 513 bytes adds one more x to it.
  const std::string ref512(512, 'x');
  // Some cases hold two faults to pin the order of checks: an edit with blank content and a bad
  // time reports the content, and a snooze at generation 0 with a bad time reports the generation.
  // A null content counts as absent, so that edit changes nothing.
  const struct Case {
    const char* name;
    std::string operation;
    const char* error;
  } cases[] = {
      {"operation id not a UUID", create("op-1"), "operationId must be a UUID"},
      {"reminder id not a UUID",
       R"({"kind":"delete","operationId":")" + kOp +
           R"(","reminderId":"r","actor":{"kind":"user"}})",
       "reminderId must be a UUID"},
      {"actor kind", op("delete", "", kOp, R"({"kind":"User"})"),
       "unsupported reminder modification actor kind"},
      {"actorRef of 513 bytes",
       op("delete", "", kOp, R"({"kind":"ai","actorRef":")" + ref512 + R"(x"})"),
       "actorRef must contain between 1 and 512 bytes"},
      {"empty actorRef", op("delete", "", kOp, R"({"kind":"ai","actorRef":""})"),
       "actorRef must contain between 1 and 512 bytes"},
      {"blank actorRef", op("delete", "", kOp, R"({"kind":"ai","actorRef":"   "})"),
       "actorRef must contain between 1 and 512 bytes"},
      {"blank create content",
       op("create", R"("content":" ","triggerAt":"2026-03-01T09:30:00Z","source":{"kind":"ask"})"),
       "reminder content is required"},
      {"create time",
       op("create", R"("content":"c","triggerAt":"2026-03-01 09:30","source":{"kind":"ask"})"),
       "invalid triggerAt"},
      {"create source",
       op("create", R"("content":"c","triggerAt":"2026-03-01T09:30:00Z","source":{"kind":"Ask"})"),
       "unsupported reminder source kind"},
      {"create pet id",
       op("create",
          R"("content":"c","triggerAt":"2026-03-01T09:30:00Z","source":{"kind":"ask","originPetId":""})"),
       "originPetId must be a UUID"},
      {"blank edit content with a time",
       op("edit", R"("content":"  ","triggerAt":"2026-03-01 09:30")"),
       "reminder content is required"},
      {"edit of nothing", op("edit", R"("content":null)"), "edit must change content or triggerAt"},
      {"edit time", op("edit", R"("triggerAt":"soon")"), "invalid triggerAt"},
      {"acknowledge at 0", op("acknowledge", R"("baseScheduleGeneration":0)"),
       "baseScheduleGeneration must be positive"},
      {"snooze at 0", op("snooze", R"("baseScheduleGeneration":0,"triggerAt":"x")"),
       "baseScheduleGeneration must be positive"},
      {"snooze time", op("snooze", R"("baseScheduleGeneration":1,"triggerAt":"x")"),
       "invalid triggerAt"},
  };
  // One fixture serves the whole table, since a refused operation must leave nothing behind for
  // the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refusal is answered as a JSON string, hence the quotes around the message.
    EXPECT_EQ(t.commit(c.operation).json, "\"" + std::string(c.error) + "\"");
  }
  EXPECT_FALSE(t.file_exists());
  EXPECT_TRUE(t.follow_ups.calls.empty());
}

TEST(ReminderOperations, AppliesEachKindAsTheEdgeCasesSay) {
  // Used as the base generation of the snooze at the upper limit. Adding 1 there would wrap round
  // to 0, and the case expects the generation to stay at the maximum instead.
  const std::string max = std::to_string(std::numeric_limits<std::uint64_t>::max());
  using Check = std::function<void(const ReminderAccountState&)>;
  const auto generation_is = [](std::uint64_t g, std::optional<std::uint64_t> ack) -> Check {
    // Captures by copy, because the check runs long after the parameters of the enclosing lambda
    // are gone.
    return [=](const ReminderAccountState& a) {
      EXPECT_EQ(a.reminders.at(kR).schedule_generation, g);
      EXPECT_EQ(a.reminders.at(kR).acknowledged_schedule_generation, ack);
    };
  };
  const struct Case {
    const char* name;
    ReminderStateFile file;
    std::string operation;
    // Zero for operations that are accepted without effect on a reminder, even if they take
    // members off the card.
    std::size_t records; // modification records afterwards
    // May be empty when the common checks in the loop are enough for the case.
    Check check;
  } cases[] = {
      {"an upper-case operation id is kept as written", ReminderStateFile{},
       create("0123ABCD-4567-89EF-0123-456789ABCDEF"), 1,
       [](const ReminderAccountState& a) {
         // Other spellings of a UUID are accepted too, and the id is stored without being
         // normalised.
         EXPECT_EQ(a.modification_records.at(0).operation_id,
                   "0123ABCD-4567-89EF-0123-456789ABCDEF");
         EXPECT_EQ(a.reminders.at(kR).created_at, test::kNowText);
         EXPECT_EQ(a.reminders.at(kR).schedule_generation, 1U);
       }},
      {"braces", ReminderStateFile{}, create("{" + kOp + "}"), 1, {}},
      {"urn prefix", ReminderStateFile{}, create("urn:uuid:" + kOp), 1, {}},
      {"actorRef of 512 bytes",
       ReminderStateFile{},
       op("create", R"("content":"c","triggerAt":"2026-03-01T09:30:00Z","source":{"kind":"ask"})",
          kOp, R"({"kind":"ai","actorRef":")" + std::string(512, 'x') + R"("})"),
       1,
       {}},
      {"acknowledged on creation", ReminderStateFile{},
       create(kOp, R"(,"acknowledgeOnCreate":true)"), 1, generation_is(1, 1)},
      {"a create of an existing id changes nothing", started(), create(), 0,
       generation_is(3, std::nullopt)},
      {"the same time text keeps the generation", started(4, 4),
       op("edit", R"("triggerAt":"2026-03-01T09:30:00Z")"), 1, generation_is(4, 4)},
      {"the same instant written +00:00 raises it and leaves the card", started(3),
       op("edit", R"("triggerAt":"2026-03-01T09:30:00+00:00")"), 1,
       [](const ReminderAccountState& a) {
         // The time is compared as text, not as an instant: Z and +00:00 mean the same moment, yet
         // the new spelling raises 3 to 4. That voids the acknowledgement and removes the old card
         // member.
         EXPECT_EQ(a.reminders.at(kR).schedule_generation, 4U);
         EXPECT_EQ(a.reminders.at(kR).acknowledged_schedule_generation, std::nullopt);
         EXPECT_TRUE(a.delivery.visible.empty());
         EXPECT_EQ(a.delivery.auto_dismiss_at_ms, std::nullopt);
       }},
      {"acknowledge at the current generation", started(),
       op("acknowledge", R"("baseScheduleGeneration":3)"), 1, generation_is(3, 3)},
      {"acknowledge at an old generation only clears its members", started(),
       op("acknowledge", R"("baseScheduleGeneration":2)"), 0,
       [](const ReminderAccountState& a) {
         // The operation names generation 2 while the card holds generation 3, so its member
         // stays.
         EXPECT_EQ(a.delivery.visible.size(), 1U);
         EXPECT_EQ(a.reminders.at(kR).acknowledged_schedule_generation, std::nullopt);
       }},
      {"snooze of an acknowledged reminder only leaves the card", started(3),
       op("snooze", R"("baseScheduleGeneration":3,"triggerAt":"2026-03-02T09:30:00Z")"), 0,
       [](const ReminderAccountState& a) {
         // Generation 3 is already acknowledged, so the snooze does not move the time. It still
         // takes the reminder off the card, and the deadline goes with the last member.
         EXPECT_EQ(a.reminders.at(kR).trigger_at, "2026-03-01T09:30:00Z");
         EXPECT_TRUE(a.delivery.visible.empty());
         EXPECT_EQ(a.delivery.auto_dismiss_at_ms, std::nullopt);
       }},
      {"snooze moves the time and the generation", started(),
       op("snooze", R"("baseScheduleGeneration":3,"triggerAt":"2026-03-02T09:30:00Z")"), 1,
       [](const ReminderAccountState& a) {
         EXPECT_EQ(a.reminders.at(kR).trigger_at, "2026-03-02T09:30:00Z");
         EXPECT_EQ(a.reminders.at(kR).schedule_generation, 4U);
         EXPECT_TRUE(a.delivery.visible.empty());
       }},
      {"snooze at the largest generation keeps it",
       started(std::nullopt, std::numeric_limits<std::uint64_t>::max()),
       op("snooze",
          R"("baseScheduleGeneration":)" + max + R"(,"triggerAt":"2026-03-02T09:30:00Z")"),
       1, generation_is(std::numeric_limits<std::uint64_t>::max(), std::nullopt)},
      {"delete of an unknown reminder still clears its card members",
       [] {
         ReminderStateFile file = state_with("acct", {});
         // Two generations of a reminder that does not exist: the delete has to clear both by id,
         // whatever their generation.
         file.accounts["acct"].delivery.visible = {{kR, 1}, {kR, 2}};
         file.accounts["acct"].delivery.auto_dismiss_at_ms = kCardDeadline;
         return file;
       }(),
       op("delete", ""), 0,
       [](const ReminderAccountState& a) {
         EXPECT_TRUE(a.delivery.visible.empty());
         EXPECT_EQ(a.delivery.auto_dismiss_at_ms, std::nullopt);
       }},
      {"delete", started(), op("delete", ""), 1,
       [](const ReminderAccountState& a) {
         EXPECT_FALSE(a.reminders.contains(kR));
         // The record is made at once, but its result stays empty while the operation is merely
         // queued.
         EXPECT_EQ(a.modification_records.at(0).result, std::nullopt);
         EXPECT_EQ(a.modification_records.at(0).action, "delete");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case, since the cases start from different files and expect exactly
    // one queued operation.
    ReminderFixture t;
    t.start(state_file_text(c.file));
    ASSERT_TRUE(t.activate(R"("acct")").ok);
    t.follow_ups.calls.clear();
    auto committed = t.commit(c.operation, "reminder");
    ASSERT_TRUE(committed.ok) << committed.json;
    const ReminderAccountState account = t.account();
    // The reply is the account as it stands after the commit, not just the reminder that was
    // touched.
    EXPECT_EQ(committed.json, account_state_json(account));
    ASSERT_EQ(account.pending_operations.size(), 1U) << "queued even without effect";
    EXPECT_EQ(account.modification_records.size(), c.records);
    // Calling an empty std::function throws, so cases without a check of their own are skipped
    // here.
    if (c.check) {
      c.check(account);
    }
    auto on_disk = read_state_file_text(t.file_text());
    ASSERT_TRUE(on_disk.ok()) << on_disk.error().to_string();
    // Reading the file back shows that memory and disk agree after the commit, including the
    // queued operation.
    EXPECT_EQ(on_disk->accounts.at("acct"), account);
    EXPECT_EQ(t.follow_ups.calls, kFollowUps);
  }
}

TEST(ReminderOperations, ARepeatedOperationAnswersWithoutWritingAndAnotherIsRefused) {
  ReminderFixture t;
  t.start(std::nullopt);
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  auto first = t.commit(create());
  ASSERT_TRUE(first.ok) << first.json;
  const std::string written = t.file_text();
  t.follow_ups.calls.clear();
  // With the clock moved, an operation applied a second time would carry a later time, so an equal
  // answer shows that the first result was kept.
  t.f.clock_.advance(std::chrono::minutes(1));

  auto again = t.commit(create());
  EXPECT_EQ(again, first);
  // Same operation id, but the time is one minute later, so this is a different request and not a
  // repeat.
  auto other = t.commit(
      op("create",
         R"("content":"Call mum","triggerAt":"2026-03-01T09:31:00Z","source":{"kind":"ask"})"));
  EXPECT_EQ(other.json, R"("operationId already used with different parameters")");
  EXPECT_EQ(t.file_text(), written);
  EXPECT_TRUE(t.follow_ups.calls.empty());
}

TEST(ReminderOperations, CommandsNeedTheActiveAccountAndEpoch) {
  ReminderFixture t;
  t.start(std::nullopt);
  // Nothing has been activated yet, so there is no account to which the operation could belong.
  EXPECT_EQ(t.commit(create()).json, R"("no active reminder account")");
  ASSERT_TRUE(t.activate(R"("acct")", 2).ok);
  // The account is now active under epoch 2, which differs from the epoch that commit sends by
  // default.
  EXPECT_EQ(t.commit(create()).json, R"("stale reminder account epoch")");
  // The epoch is still the stale one here, yet the answer names the window, so the window is
  // checked before the epoch.
  EXPECT_EQ(t.commit(create(), "pet").json,
            R"("reminder operations require main or reminder window")");
  EXPECT_FALSE(t.file_exists());
}

} // namespace
} // namespace zorlan::reminders
