// Done and Snooze on the card: one batch that must answer the group on display, member by
// member, recorded once.

#include "reminder_delivery_fixture.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"

#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

// Builds one operation as JSON text. The default generation 1 is the one the cards in this file
// display, so a test passes another number just to create a mismatch.
std::string op(const char* kind, const char* reminder, const char* op_id,
               std::uint64_t generation = 1) {
  std::string extra = R"(,"baseScheduleGeneration":)" + std::to_string(generation);
  if (std::string(kind) == "snooze") {
    extra += R"(,"triggerAt":"2023-11-15T09:00:00Z")";
  } else if (std::string(kind) == "delete") {
    // A delete carries no schedule generation, so the member prepared above is dropped again.
    extra.clear();
  }
  return R"({"kind":")" + std::string(kind) + R"(","operationId":")" + uuid(op_id) +
         R"(","reminderId":")" + uuid(reminder) + R"(","actor":{"kind":"user"})" + extra + "}";
}

// Joins the operations with commas, putting one before each item but the first: two items give
// `[A,B]`, and an empty list gives `[]`, which the "no operation" case relies on.
std::string batch(std::initializer_list<std::string> ops, bool defer = false) {
  std::string list;
  for (const auto& o : ops) {
    list += (list.empty() ? "" : ",") + o;
  }
  return R"({"accountId":"acct","accountEpoch":1,"operations":[)" + list +
         R"(],"deferWindowRefresh":)" + (defer ? "true" : "false") + "}";
}

// Turns the text from `op` into the record the state holds, so a queued operation and one sent in
// a batch come from the same source. The text must be valid JSON, because the parse result is
// dereferenced without a check.
reminders::ReminderOperation parsed(const std::string& json) {
  return reminders::read_operation(*core::json::parse(json));
}

// Two reminders on the card, "a" then "b"; `queued` already recorded.
void start_with_card(DeliveryFixture& d, std::initializer_list<std::string> queued = {}) {
  auto account = account_with({reminder("a"), reminder("b")});
  account.delivery.visible = {{uuid("a"), 1}, {uuid("b"), 1}};
  account.delivery.auto_dismiss_at_ms = kStartMs + 600'000;
  for (const auto& q : queued) {
    account.pending_operations.push_back(parsed(q));
  }
  d.start(account);
}

// Each case starts from a card showing "a" then "b", both at generation 1, with `queued` already
// among the pending operations, and sends one batch. The outcome is read from three places: the
// reply, the account in memory and whether a state file appeared.
TEST(ReminderDeliveryAction, BatchesAreCheckedAgainstTheGroupOnTheCard) {
  struct Case {
    const char* name;
    std::vector<std::string> queued;
    std::string body;
    const char* error; // nullptr: accepted
    bool written;
  };
  // Two cases hinge on the numbers. In the generation case the batch says 2 where the card shows
  // 1. In the reused id case the queued operation "1" has generation 5 and the batch sends the
  // same id with generation 1, so the ids match but the contents do not.
  const Case cases[] = {
      {"acknowledged in the group's order",
       {},
       batch({op("acknowledge", "a", "1"), op("acknowledge", "b", "2")}),
       nullptr,
       true},
      {"snoozed in the group's order",
       {},
       batch({op("snooze", "a", "1"), op("snooze", "b", "2")}),
       nullptr,
       true},
      {"reverse order",
       {},
       batch({op("acknowledge", "b", "1"), op("acknowledge", "a", "2")}),
       "reminder delivery group is stale",
       false},
      {"an older generation",
       {},
       batch({op("acknowledge", "a", "1", 2), op("acknowledge", "b", "2", 2)}),
       "reminder delivery group is stale",
       false},
      {"fewer operations than members",
       {},
       batch({op("acknowledge", "a", "1")}),
       "reminder delivery group is stale",
       false},
      {"mixed kinds",
       {},
       batch({op("acknowledge", "a", "1"), op("snooze", "b", "2")}),
       "reminder delivery action must use one action kind",
       false},
      {"a kind other than acknowledge or snooze",
       {},
       batch({op("delete", "a", "1"), op("delete", "b", "2")}),
       "reminder delivery action only accepts acknowledge or snooze",
       false},
      {"no operation",
       {},
       batch({}),
       "reminder delivery action requires at least one operation",
       false},
      {"a full repeat answers without writing",
       {op("acknowledge", "a", "1"), op("acknowledge", "b", "2")},
       batch({op("acknowledge", "a", "1"), op("acknowledge", "b", "2")}),
       nullptr,
       false},
      {"a partial repeat",
       {op("acknowledge", "a", "1")},
       batch({op("acknowledge", "a", "1"), op("acknowledge", "b", "2")}),
       "reminder delivery action was only partially recorded",
       false},
      {"an operation id reused with other contents",
       {op("acknowledge", "a", "1", 5)},
       batch({op("acknowledge", "a", "1"), op("acknowledge", "b", "2")}),
       "operationId already used with different parameters",
       false},
  };
  for (const Case& c : cases) {
    DeliveryFixture d;
    std::vector<std::string> queued(c.queued.begin(), c.queued.end());
    auto account = account_with({reminder("a"), reminder("b")});
    account.delivery.visible = {{uuid("a"), 1}, {uuid("b"), 1}};
    for (const auto& q : queued) {
      account.pending_operations.push_back(parsed(q));
    }
    // The account is placed straight into memory and not saved, so a state file found after the
    // call can come from that call alone.
    d.start(account);
    const auto before = d.account();
    const auto reply = d.call("commit_reminder_delivery_action", c.body);
    EXPECT_EQ(reply.ok, c.error == nullptr) << c.name << ": " << reply.json;
    EXPECT_EQ(d.file_exists(), c.written) << c.name;
    if (c.error != nullptr) {
      // The expected JSON string is made by adding the quotes by hand, which works because none of
      // the messages above contains a character that needs escaping.
      EXPECT_EQ(reply.json, "\"" + std::string(c.error) + "\"") << c.name;
      EXPECT_EQ(d.account(), before) << c.name;
    } else {
      // A full repeat takes this branch too: it answers with the current account state just as a
      // first recording does, so a caller that retries gets a normal answer.
      EXPECT_EQ(reply.json, reminders::account_state_json(d.account())) << c.name;
    }
    if (c.written) {
      EXPECT_TRUE(d.account().delivery.visible.empty()) << c.name;
      EXPECT_EQ(d.account().delivery.auto_dismiss_at_ms, std::nullopt) << c.name;
      // The cases that write start with nothing queued, so two pending operations mean that each
      // member was recorded exactly once.
      EXPECT_EQ(d.account().pending_operations.size(), 2U) << c.name;
    }
  }
}

TEST(ReminderDeliveryAction, ADeferredRefreshStillChangesTheStateAndTellsThePagesTheTiming) {
  for (const bool defer : {false, true}) {
    DeliveryFixture d;
    start_with_card(d);
    // Runs what `start` posted to the main thread, so that the refresh counted at the end belongs
    // to the batch alone.
    d.run_main();
    const auto timing_before = d.timing_events().size();
    const auto reply =
        d.call("commit_reminder_delivery_action",
               batch({op("acknowledge", "a", "1"), op("acknowledge", "b", "2")}, defer));
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_TRUE(d.account().delivery.visible.empty());
    EXPECT_EQ(d.timing_events().size(), timing_before + 1);
    // Deferring holds back the card refresh and nothing else: with `defer` set no refresh runs,
    // without it exactly one does, while the cleared card and the timing event above are the same
    // for both.
    EXPECT_EQ(d.run_main(), defer ? 0 : 1) << defer;
  }
}

TEST(ReminderDeliveryAction, OnlyTheCardMayAnswerAndOnlyForTheActiveAccountsEpoch) {
  DeliveryFixture d;
  start_with_card(d);
  const auto body = batch({op("acknowledge", "a", "1"), op("acknowledge", "b", "2")});
  // The body is acceptable and just the calling window differs, so the rejection can be put down
  // to the label "main".
  EXPECT_EQ(d.call("commit_reminder_delivery_action", body, "main").json,
            R"("reminder delivery actions require the reminder window")");
  std::string stale = body;
  // The 16 characters replaced are exactly `"accountEpoch":1`, quotes and colon included, so the
  // rest of the body stays as it was.
  stale.replace(stale.find(R"("accountEpoch":1)"), 16, R"("accountEpoch":2)");
  EXPECT_EQ(d.call("commit_reminder_delivery_action", stale).json,
            R"("stale reminder account epoch")");
  EXPECT_FALSE(d.file_exists());
}

} // namespace
} // namespace zorlan::test
