// Start-up over the state file, account activation and reading an account's state.

#include "core/uuid_text.h"
#include "reminder_builders.h"
#include "reminder_fixture.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::reminders {
namespace {

using test::account_with;
using test::kStartMs;
using test::reminder;
using test::ReminderFixture;
using test::state_with;
using test::uuid;

// Exercises the reminder store through its commands: start-up over a given file, activating or
// signing out an account, and reading its state back. Each test starts a ReminderFixture with a
// file text or none, sends JSON bodies as a window would, then compares the reply with the
// in-memory account, the file on disk and the recorded follow-ups. Start-up must come first,
// because it decides whether later commands work at all. The three follow-ups listed here are
// expected, in this order, after a successful activation or sign-out.
const std::vector<std::string> kFollowUps{"refresh", "emit", "reschedule"};

std::string empty_account_json() {
  return account_state_json(ReminderAccountState{});
}

TEST(ReminderStore, StartsEmptyWithoutAFileAndCreatesNone) {
  ReminderFixture t;
  t.start(std::nullopt);
  auto activated = t.activate(R"("acct")");
  ASSERT_TRUE(activated.ok) << activated.json;
  EXPECT_EQ(activated.json, empty_account_json());
  auto read = t.call("get_reminder_account_state", R"({"accountId":"acct","accountEpoch":1})");
  ASSERT_TRUE(read.ok) << read.json;
  EXPECT_EQ(read.json, empty_account_json());
  // Neither activating a new account nor reading it saves anything, so a user without reminders
  // gets no file.
  EXPECT_FALSE(t.file_exists());
  // The list still holds just one round although a read came after the activation: reading
  // triggers no follow-ups.
  EXPECT_EQ(t.follow_ups.calls, kFollowUps);
}

TEST(ReminderStore, AFileItCannotUseMakesEveryCommandFailAndIsNeverWritten) {
  const struct Case {
    const char* name;
    std::string text;
    std::string reason_start;
  } cases[] = {
      {"version 1", R"({"schemaVersion":1,"accounts":{}})",
       "unsupported reminder state schema version 1"},
      {"version 3", R"({"schemaVersion":3,"accounts":{}})",
       "unsupported reminder state schema version 3"},
      {"not JSON", "{\"schemaVersion\":2,", ""},
      {"an unknown key", R"({"schemaVersion":2,"accounts":{},"x":1})", "unknown field `x`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReminderFixture t;
    // The capture has to exist before start, because the refusal is logged during start-up.
    test::LogCapture log;
    t.start(c.text);
    ASSERT_EQ(log.lines().size(), 1U);
    const std::string prefix = "[reminders] refusing to overwrite unreadable state: ";
    ASSERT_TRUE(log.lines()[0].starts_with(prefix + c.reason_start)) << log.lines()[0];
    // The rest of the log line becomes the expected reason, so the log and the command replies
    // must give the same text. It is placed between quotes without escaping below, so a new case
    // needs a reason free of characters that JSON would escape.
    const std::string reason = log.lines()[0].substr(prefix.size());
    const std::string refusal = "\"reminder state unavailable: " + reason + "\"";

    // A null or blank id would normally sign out, but even that is refused while the state is
    // unavailable.
    for (const std::string& id :
         {std::string(R"("acct")"), std::string("null"), std::string(R"("   ")")}) {
      auto activated = t.activate(id);
      EXPECT_FALSE(activated.ok) << id;
      EXPECT_EQ(activated.json, refusal) << id;
    }
    EXPECT_EQ(t.commit(R"({"kind":"delete","operationId":")" + uuid("o") + R"(","reminderId":")" +
                       uuid("r") + R"(","actor":{"kind":"user"}})")
                  .json,
              refusal);
    // The refused file keeps its exact bytes, even after a commit attempt, so whatever it holds is
    // not lost to an empty state.
    EXPECT_EQ(t.file_text(), c.text);
    EXPECT_TRUE(t.follow_ups.calls.empty());
  }
}

TEST(ReminderStore, ALinkAtTheFilesNameIsRefusedUnreadAndLeftAlone) {
  ReminderFixture t;
  const std::filesystem::path target = t.f.dir_.path() / "elsewhere.json";
  // The target holds a perfectly readable state, so the refusal below can only come from the link
  // itself and not from the contents.
  test::write_text(target, state_file_text(ReminderStateFile{}));
  std::filesystem::create_directories(t.file().parent_path());
  std::filesystem::create_symlink(target, t.file());
  // No text is passed, so the link made above is what start-up finds under the state file's name.
  t.start(std::nullopt);
  auto activated = t.activate(R"("acct")");
  EXPECT_FALSE(activated.ok);
  EXPECT_TRUE(activated.json.starts_with(R"("reminder state unavailable: )")) << activated.json;
  EXPECT_TRUE(std::filesystem::is_symlink(t.file()));
  EXPECT_EQ(test::read_text(target), state_file_text(ReminderStateFile{}));
}

TEST(ReminderStore, ACardWithoutDeadlineGetsTenMinutesInMemoryOnly) {
  ReminderFixture t;
  ReminderStateFile file = state_with("acct", account_with({reminder("r")}));
  file.accounts["acct"].delivery.visible = {{uuid("r"), 1}};
  // The queue is set here but left out of the written text, so it is gone once the file is read.
  file.accounts["acct"].delivery.queued = {{{uuid("r"), 1}}};
  // The opposite mismatch: a deadline with an empty card. Start-up clears it, just as it supplies
  // one for a card that has members.
  file.accounts["other"].delivery.auto_dismiss_at_ms = 5; // no members: no deadline
  const std::string text = state_file_text(file);
  t.start(text);
  const ReminderDeliveryState delivery = t.account("acct").delivery;
  EXPECT_EQ(delivery.auto_dismiss_at_ms, static_cast<std::int64_t>(kStartMs) + 600'000);
  EXPECT_TRUE(delivery.queued.empty());
  EXPECT_EQ(t.account("other").delivery.auto_dismiss_at_ms, std::nullopt);
  // The new deadline exists in memory only; start-up by itself does not rewrite the file.
  EXPECT_EQ(t.file_text(), text);
}

TEST(ReminderStore, ActivationTrimsTheIdAndTheEpochAndIdMustMatch) {
  ReminderFixture t;
  t.start(std::nullopt);
  // Stored as "acct" with epoch 7. Trimming applies to activation only: a read has to give the
  // stored id exactly, so the padded form and the upper-case form are both answered as stale, the
  // same as a wrong epoch.
  ASSERT_TRUE(t.activate(R"("  acct  ")", 7).ok);
  const struct Case {
    const char* body;
    const char* answer; // nullptr: the empty state
  } cases[] = {
      {R"({"accountId":"acct","accountEpoch":7})", nullptr},
      {R"({"accountId":"  acct  ","accountEpoch":7})", R"("stale reminder account epoch")"},
      {R"({"accountId":"acct","accountEpoch":6})", R"("stale reminder account epoch")"},
      {R"({"accountId":"ACCT","accountEpoch":7})", R"("stale reminder account epoch")"},
  };
  for (const Case& c : cases) {
    auto read = t.call("get_reminder_account_state", c.body);
    EXPECT_EQ(read.json, c.answer ? c.answer : empty_account_json()) << c.body;
  }
}

TEST(ReminderStore, ABlankOrNullIdSignsOut) {
  for (const char* id : {R"("   ")", "null", R"("")"}) {
    SCOPED_TRACE(id);
    ReminderFixture t;
    t.start(std::nullopt);
    ASSERT_TRUE(t.activate(R"("acct")").ok);
    // Drops the follow-ups of the first activation, so the check below sees only those of the
    // sign-out.
    t.follow_ups.calls.clear();
    auto out = t.activate(id, 2);
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_EQ(out.json, "null");
    EXPECT_EQ(t.follow_ups.calls, kFollowUps);
    EXPECT_EQ(t.call("get_reminder_account_state", R"({"accountId":"acct","accountEpoch":1})").json,
              R"("no active reminder account")");
    EXPECT_FALSE(t.file_exists());
  }
}

TEST(ReminderStore, AnExpiredCardIsAcknowledgedByTheUserOnActivation) {
  ReminderFixture t;
  ReminderStateFile file =
      state_with("acct", account_with({reminder("due"), reminder("also"), reminder("edited", 3),
                                       reminder("done", 2, 2)}));
  // Five members, of which two qualify. "due" and "also" are shown at their current generation 1
  // and unanswered. "edited" is at generation 3 but shown at 2, "done" has already acknowledged 2,
  // and "gone" has no reminder in the account. Members that do not qualify leave the card without
  // an operation.
  file.accounts["acct"].delivery.visible = {{uuid("due"), 1},
                                            {uuid("edited"), 2},
                                            {uuid("also"), 1},
                                            {uuid("done"), 2},
                                            {uuid("gone"), 1}};
  file.accounts["acct"].delivery.auto_dismiss_at_ms = static_cast<std::int64_t>(kStartMs) - 1000;
  t.start(state_file_text(file));

  auto out = t.activate(R"("acct")");
  ASSERT_TRUE(out.ok) << out.json;
  const ReminderAccountState account = t.account("acct");
  // The reply already contains the acknowledgements, so the caller receives the state after the
  // expired card was settled.
  EXPECT_EQ(out.json, account_state_json(account));
  ASSERT_EQ(account.pending_operations.size(), 2U);
  const std::string expected_ids[] = {uuid("due"), uuid("also")};
  for (std::size_t i = 0; i < 2; ++i) {
    const ReminderOperation& op = account.pending_operations[i];
    EXPECT_EQ(op.kind, OperationKind::Acknowledge);
    EXPECT_EQ(op.reminder_id, expected_ids[i]);
    EXPECT_EQ(op.base_schedule_generation, 1U);
    EXPECT_EQ(op.actor, (ReminderModificationActor{"user", std::nullopt}));
    EXPECT_TRUE(core::parse_uuid(op.operation_id).has_value());
    EXPECT_EQ(account.reminders.at(expected_ids[i]).acknowledged_schedule_generation, 1U);
  }
  // Each acknowledgement needs its own operation id; sharing one would make the two
  // indistinguishable.
  EXPECT_NE(account.pending_operations[0].operation_id, account.pending_operations[1].operation_id);
  EXPECT_EQ(account.modification_records.size(), 2U);
  EXPECT_TRUE(account.delivery.visible.empty());
  EXPECT_EQ(account.delivery.auto_dismiss_at_ms, std::nullopt);
  auto on_disk = read_state_file_text(t.file_text());
  ASSERT_TRUE(on_disk.ok());
  // Memory and disk must agree after activation, or a restart would bring the expired card back.
  EXPECT_EQ(on_disk->accounts.at("acct"), account);
  EXPECT_EQ(t.follow_ups.calls, kFollowUps);
}

TEST(ReminderStore, AnExpiredCardOfStaleMembersIsDroppedAndStillWritten) {
  ReminderFixture t;
  ReminderStateFile file = state_with("acct", account_with({reminder("edited", 2)}));
  file.accounts["acct"].delivery.visible = {{uuid("edited"), 1}};
  // A deadline equal to the current time already counts as expired. The next test sets it one
  // millisecond later and the card stays.
  file.accounts["acct"].delivery.auto_dismiss_at_ms = static_cast<std::int64_t>(kStartMs);
  const std::string before = state_file_text(file);
  t.start(before);
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  const ReminderAccountState account = t.account("acct");
  EXPECT_TRUE(account.pending_operations.empty());
  EXPECT_TRUE(account.delivery.visible.empty());
  // Nothing was acknowledged, yet clearing the card is a change of its own and has to be saved.
  EXPECT_NE(t.file_text(), before);
  EXPECT_EQ(read_state_file_text(t.file_text())->accounts.at("acct"), account);
}

TEST(ReminderStore, ACardNotYetExpiredAndANewAccountWriteNothing) {
  ReminderFixture t;
  ReminderStateFile file = state_with("acct", account_with({reminder("r")}));
  file.accounts["acct"].delivery.visible = {{uuid("r"), 1}};
  file.accounts["acct"].delivery.auto_dismiss_at_ms = static_cast<std::int64_t>(kStartMs) + 1;
  const std::string before = state_file_text(file);
  t.start(before);
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  auto fresh = t.activate(R"("never-seen")", 2);
  EXPECT_EQ(fresh.json, empty_account_json());
  // An unexpired card is left as it is, and an account first seen on activation lives in memory
  // only, so the bytes stay the same.
  EXPECT_EQ(t.file_text(), before);
}

TEST(ReminderStore, ActivationEndsATutorialRunOfAnotherAccountBeforeLocking) {
  // The run goes on only if its account equals the id as sent. " acct" activates the same account
  // after trimming, but the comparison uses the untrimmed text, so the run ends. A run without an
  // account ends too, as does any run on sign-out.
  const struct Case {
    const char* id;
    std::optional<std::string> run_account;
    int interrupts;
  } cases[] = {
      {R"("acct")", "acct", 0},  {R"("acct")", "other", 1},
      {R"(" acct")", "acct", 1}, // compared as given
      {"null", "acct", 1},       {R"("acct")", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ReminderFixture t;
    t.start(std::nullopt);
    t.tutorial.run = test::run_target(c.run_account);
    ASSERT_TRUE(t.activate(c.id).ok);
    EXPECT_EQ(t.tutorial.interrupts, c.interrupts);
    // The interruption must happen before the state lock is taken, so that the tutorial code is
    // not called with the lock held.
    EXPECT_TRUE(t.tutorial.lock_was_free);
  }
  ReminderFixture none;
  none.start(std::nullopt);
  ASSERT_TRUE(none.activate("null").ok);
  EXPECT_EQ(none.tutorial.interrupts, 0) << "no run, nothing to end";
}

TEST(ReminderStore, OnlyMainActivatesOrReadsAnAccount) {
  ReminderFixture t;
  t.start(std::nullopt);
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  t.follow_ups.calls.clear();
  for (const char* window : {"reminder", "pet", "ask"}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(
        t.call("get_reminder_account_state", R"({"accountId":"acct","accountEpoch":1})", window),
        (app::commands::Reply{false, R"("reminder account state can only be read by main")"}));
    // The refused call asks for account "x" at epoch 2. The read at the end still succeeds for
    // "acct" at epoch 1, which shows that the refusal left the active account untouched.
    EXPECT_EQ(t.call("activate_reminder_account", R"({"accountId":"x","accountEpoch":2})", window),
              (app::commands::Reply{false, R"("reminder account can only be activated by main")"}));
  }
  EXPECT_TRUE(t.follow_ups.calls.empty());
  EXPECT_TRUE(t.call("get_reminder_account_state", R"({"accountId":"acct","accountEpoch":1})").ok);
}

TEST(ReminderStore, APoisonedLockRefusesEveryCommand) {
  ReminderFixture t;
  t.start(std::nullopt);
  // The exception leaves the block while the guard is alive, so the guard is destroyed during
  // unwinding; that is what poisons the lock for later users. Catching it outside lets the test go
  // on.
  try {
    auto guard = t.state.reminders.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  const std::string poisoned = R"("poisoned lock: another task failed inside")";
  EXPECT_EQ(t.activate(R"("acct")").json, poisoned);
  EXPECT_EQ(t.call("get_reminder_account_state", R"({"accountId":"acct","accountEpoch":1})").json,
            poisoned);
  test::LogCapture log;
  // Called directly, since the fixture was already started with a healthy lock. On a poisoned one,
  // initialization logs a single line and returns instead of throwing.
  reminders::initialize(t.f.app().folders(), kStartMs, t.state.reminders);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[reminders] state lock poisoned during initialization"});
}

} // namespace
} // namespace zorlan::reminders
