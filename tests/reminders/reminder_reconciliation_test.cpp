// Folding the server's answer and snapshot into the replica.

#include "reminder_builders.h"
#include "reminder_fixture.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"

#include <functional>
#include <gtest/gtest.h>

namespace zorlan::reminders {
namespace {

using test::reminder;
using test::ReminderFixture;
using test::uuid;

const std::string kR = uuid("r");
const ReminderModificationActor kAi{"ai", "assistant"};

// The operation id is derived from the name, so result_json with the same name answers this
// operation. An acknowledgement is based on generation 1, which the stale case sets against a
// server already at 2.
ReminderOperation operation(OperationKind kind, const std::string& name,
                            const std::string& reminder_id = kR) {
  ReminderOperation op;
  op.kind = kind;
  op.operation_id = uuid(name);
  op.reminder_id = reminder_id;
  op.actor = kAi;
  if (kind == OperationKind::Edit) {
    op.content = "local text";
  }
  if (kind == OperationKind::Acknowledge) {
    op.base_schedule_generation = 1;
  }
  return op;
}

// Goes through the reminder writers, so the snapshot has the shape the application itself writes.
// Taking a list rather than a map lets a case repeat an id and fix which copy comes later.
std::string snapshot_json(const std::vector<Reminder>& reminders,
                          const std::vector<ReminderModificationRecord>& records = {}) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("reminders");
  w.begin_array();
  for (const Reminder& r : reminders) {
    write_reminder(w, r);
  }
  w.end_array();
  w.key("modificationRecords");
  w.begin_array();
  for (const ReminderModificationRecord& r : records) {
    write_modification_record(w, r);
  }
  w.end_array();
  w.end_object();
  return out;
}

// The outcome is pasted in as given, so a test can also send a spelling that must be refused.
std::string result_json(const std::string& op_name, const char* outcome,
                        const std::string& reminder_id = kR) {
  return R"({"operationId":")" + uuid(op_name) + R"(","reminderId":")" + reminder_id +
         R"(","outcome":")" + outcome + R"(","replayed":false,"currentScheduleGeneration":null})";
}

// Shares its id with kR because both are derived from "r". Only the content tells whether the
// server's or the local version won.
Reminder server_reminder(const std::string& content, std::uint64_t generation = 1,
                         std::optional<std::uint64_t> acknowledged = std::nullopt) {
  Reminder r = reminder("r", generation, acknowledged);
  r.content = content;
  return r;
}

// Belongs to an operation that no case queues, so finding it in the account shows that the
// snapshot's records were taken over.
const ReminderModificationRecord kServerRecord{
    uuid("server-op"),
    kR,
    "create",
    {"user", std::nullopt},
    ReminderRevision{"server text", test::kTomorrow, 1, std::nullopt},
    "2023-01-01T00:00:00Z"};

// Each case loads a local replica and queue, applies one sync, and checks the reply, the account,
// the saved file and the follow-ups. The pattern throughout: the snapshot becomes the base, the
// answered operation leaves the queue, and what is still queued is applied on top. A "deleted"
// answer may instead bring the reminder back under a new id.
TEST(ReminderReconciliation, FoldsEachAnswerAsTheEdgeCasesSay) {
  // Both ids depend only on the answered operation's id, so a repeated answer leads to the same
  // pair. The different prefixes keep the reminder id and the operation id from being equal.
  const std::string recreated_id = deterministic_uuid("reminder-recreate:" + uuid("edit"));
  const std::string recreating_op =
      deterministic_uuid("reminder-recreate-operation:" + uuid("edit"));
  using Check = std::function<void(const ReminderAccountState&)>;
  // Makes the check for a recreated reminder; only the expected actor varies. The inner lambda
  // captures by copy because it runs long after this call, when the actor passed in may be a
  // temporary that is gone.
  const auto recreated = [&](const ReminderModificationActor& actor) -> Check {
    return [=](const ReminderAccountState& a) {
      // One unrelated operation stays queued and the new create goes behind it. In the first such
      // case the queue goes from 2 to 1 as the answered edit leaves, then back to 2.
      ASSERT_EQ(a.pending_operations.size(), 2U);
      const ReminderOperation& create = a.pending_operations.back();
      EXPECT_EQ(create.kind, OperationKind::Create);
      EXPECT_EQ(create.operation_id, recreating_op);
      EXPECT_EQ(create.reminder_id, recreated_id);
      EXPECT_EQ(create.actor, actor);
      EXPECT_EQ(create.acknowledge_on_create, std::nullopt);
      const Reminder& r = a.reminders.at(recreated_id);
      // The text is that of the reminder held locally, not the "local text" of the queued edit.
      EXPECT_EQ(r.content, "text of r");
      EXPECT_EQ(r.trigger_at, test::kTomorrow);
      // A recreated reminder starts over: the local copy was at generation 4, the new one is at 1
      // and unacknowledged.
      EXPECT_EQ(r.schedule_generation, 1U);
      EXPECT_EQ(r.acknowledged_schedule_generation, std::nullopt);
      EXPECT_EQ(r.created_at, test::kNowText);
      EXPECT_FALSE(a.reminders.contains(kR));
      EXPECT_EQ(a.modification_records.back().operation_id, recreating_op);
      EXPECT_EQ(a.modification_records.back().actor, actor);
    };
  };
  const struct Case {
    const char* name;
    std::vector<Reminder> local;
    std::vector<ReminderOperation> queued;
    std::string result;
    std::string snapshot;
    // Raw JSON, quotes included, so that null and a named outcome can both be pasted into the
    // expected reply.
    const char* conflict;
    std::size_t queued_after;
    Check check;
  } cases[] = {
      {"no result: the snapshot with the queue applied again",
       {reminder("r")},
       {operation(OperationKind::Edit, "edit")},
       "null",
       snapshot_json({server_reminder("server text")}, {kServerRecord}),
       "null",
       1,
       [](const ReminderAccountState& a) {
         // The snapshot says "server text"; the edit is still queued and is applied over it. That
         // leaves two records, the server's first and then the one for the edit.
         EXPECT_EQ(a.reminders.at(kR).content, "local text");
         ASSERT_EQ(a.modification_records.size(), 2U);
         EXPECT_EQ(a.modification_records[0], kServerRecord);
       }},
      {"applied for an operation no longer queued",
       {reminder("r")},
       {operation(OperationKind::Edit, "edit")},
       result_json("answered", "applied"),
       snapshot_json({server_reminder("server text")}),
       "null",
       1,
       [](const ReminderAccountState& a) { EXPECT_EQ(a.reminders.at(kR).content, "local text"); }},
      {"applied leaves the queue",
       {reminder("r")},
       {operation(OperationKind::Edit, "edit")},
       result_json("edit", "applied"),
       snapshot_json({server_reminder("server text")}),
       "null",
       0,
       [](const ReminderAccountState& a) {
         // The edit has left the queue and is not applied again, so the server's text stands. No
         // record remains either, since the snapshot brought none.
         EXPECT_EQ(a.reminders.at(kR).content, "server text");
         EXPECT_TRUE(a.modification_records.empty());
       }},
      {"stale generation drops the local effect",
       {reminder("r")},
       {operation(OperationKind::Acknowledge, "ack")},
       result_json("ack", "stale_generation"),
       snapshot_json({server_reminder("server text", 2)}),
       "null",
       0,
       [](const ReminderAccountState& a) {
         // The acknowledgement was for generation 1 and the server is at 2. Dropping it from the
         // queue keeps it from marking the new generation as acknowledged.
         EXPECT_EQ(a.reminders.at(kR).acknowledged_schedule_generation, std::nullopt);
       }},
      {"deleted and missing locally",
       {},
       {operation(OperationKind::Edit, "edit"), operation(OperationKind::Delete, "del"),
        operation(OperationKind::Edit, "other", uuid("other"))},
       result_json("edit", "deleted"),
       snapshot_json({}),
       "\"deletion_won\"",
       1,
       [](const ReminderAccountState& a) {
         // With no local copy there is nothing to recreate from. Both operations on r go,
         // including the delete that was not the one answered, and the edit of another reminder is
         // kept.
         EXPECT_EQ(a.pending_operations.at(0).reminder_id, uuid("other"));
       }},
      {"deleted while due a second ago",
       {reminder("r", 1, std::nullopt, test::kSecondAgo)},
       {operation(OperationKind::Edit, "edit")},
       result_json("edit", "deleted"),
       snapshot_json({}),
       "\"deletion_won\"",
       0,
       [](const ReminderAccountState& a) { EXPECT_TRUE(a.reminders.empty()); }},
      {"deleted while acknowledged",
       {reminder("r", 2, 2)},
       {operation(OperationKind::Edit, "edit")},
       result_json("edit", "deleted"),
       snapshot_json({}),
       "\"deletion_won\"",
       0,
       [](const ReminderAccountState& a) { EXPECT_TRUE(a.reminders.empty()); }},
      {"deleted while due tomorrow: recreated by the queued operation's actor",
       {reminder("r", 4)},
       {operation(OperationKind::Edit, "edit"), operation(OperationKind::Edit, "other", uuid("o"))},
       result_json("edit", "deleted"),
       snapshot_json({}),
       "\"recreated\"",
       2,
       recreated(kAi)},
      {"deleted while due in the year 2611: still ahead, so recreated",
       {reminder("r", 4, std::nullopt, "2611-01-01T00:00:00Z")},
       {operation(OperationKind::Edit, "edit")},
       result_json("edit", "deleted"),
       snapshot_json({}),
       "\"recreated\"",
       1,
       [](const ReminderAccountState& a) {
         // The year 2611 lies beyond what a 64-bit nanosecond clock can hold. It must still count
         // as the future, and the trigger text is carried over as written rather than cut to the
         // clock's last instant.
         ASSERT_EQ(a.reminders.size(), 1U);
         EXPECT_EQ(a.reminders.begin()->second.trigger_at, "2611-01-01T00:00:00Z");
       }},
      {"deleted for an operation no longer queued: recreated by the system",
       {reminder("r", 4)},
       {operation(OperationKind::Edit, "other", uuid("o"))},
       result_json("edit", "deleted"),
       snapshot_json({}),
       "\"recreated\"",
       2,
       recreated({"system", "conflict_recreation"})},
      {"a snapshot repeating an id keeps the later reminder",
       {},
       {},
       "null",
       snapshot_json({server_reminder("first"), server_reminder("second")}),
       "null",
       0,
       [](const ReminderAccountState& a) { EXPECT_EQ(a.reminders.at(kR).content, "second"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReminderFixture t;
    ReminderStateFile file;
    for (const Reminder& r : c.local) {
      file.accounts["acct"].reminders[r.id] = r;
    }
    file.accounts["acct"].pending_operations = c.queued;
    // The state goes in as file text, so loading is exercised along with the sync.
    t.start(state_file_text(file));
    ASSERT_TRUE(t.activate(R"("acct")").ok);
    // Forgets what activation triggered, so that the list compared below belongs to the sync
    // alone.
    t.follow_ups.calls.clear();

    auto reply = t.sync(c.result, c.snapshot);
    ASSERT_TRUE(reply.ok) << reply.json;
    const ReminderAccountState account = t.account();
    // The reply carries the whole account after folding, so it must agree with the account held in
    // memory.
    EXPECT_EQ(reply.json, R"({"account":)" + account_state_json(account) +
                              R"(,"conflictOutcome":)" + c.conflict + "}");
    EXPECT_EQ(account.pending_operations.size(), c.queued_after);
    c.check(account);
    // Reads the file back to show that what was saved equals what is in memory.
    EXPECT_EQ(read_state_file_text(t.file_text())->accounts.at("acct"), account);
    // The exact list fixes both the order and the count: each follow-up runs once per applied
    // sync.
    EXPECT_EQ(t.follow_ups.calls, (std::vector<std::string>{"refresh", "emit", "reschedule"}));

    // The same answer again gives the same ids: nothing new is made up on repetition.
    if (std::string(c.conflict) == "\"recreated\"") {
      // The clock moves on so that an id depending on the time would come out different. The
      // second sync must neither queue another create nor lose the recreated reminder, although
      // the snapshot does not contain it.
      t.f.clock_.advance(std::chrono::seconds(1));
      ASSERT_TRUE(t.sync(c.result, c.snapshot).ok);
      EXPECT_EQ(t.account().pending_operations.size(), c.queued_after);
      EXPECT_TRUE(t.account().reminders.contains(recreated_id));
    }
  }
}

// All four members are on the card at generation 1. On the server "moved" is at generation 2,
// "acked" has been acknowledged and "gone" is missing, so only "kept" still matches its member.
TEST(ReminderReconciliation, TheCardKeepsOnlyMembersStillDueOnTheServer) {
  ReminderFixture t;
  ReminderStateFile file;
  ReminderAccountState& local = file.accounts["acct"];
  for (const char* name : {"kept", "moved", "acked", "gone"}) {
    local.reminders[uuid(name)] = reminder(name);
    local.delivery.visible.push_back({uuid(name), 1});
  }
  // One second ahead of the fixture's start time. The deadline must survive while any member stays
  // and be cleared together with the last one.
  local.delivery.auto_dismiss_at_ms = static_cast<std::int64_t>(test::kStartMs) + 1000;
  t.start(state_file_text(file));
  ASSERT_TRUE(t.activate(R"("acct")").ok);

  auto reply = t.sync(
      "null", snapshot_json({reminder("kept"), reminder("moved", 2), reminder("acked", 1, 1)}));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(t.account().delivery.visible, (std::vector<ReminderDeliveryMember>{{uuid("kept"), 1}}));
  EXPECT_EQ(t.account().delivery.auto_dismiss_at_ms, local.delivery.auto_dismiss_at_ms);

  ASSERT_TRUE(t.sync("null", snapshot_json({})).ok);
  EXPECT_TRUE(t.account().delivery.visible.empty());
  EXPECT_EQ(t.account().delivery.auto_dismiss_at_ms, std::nullopt);
}

// Sends syncs that fail at different points and then checks once that the file, the account in
// memory and the follow-ups are as they were before the first.
TEST(ReminderReconciliation, RefusesWithoutChangingAnything) {
  ReminderFixture t;
  ReminderStateFile file;
  // An unreadable trigger does not stop the state from loading. It matters only when a "deleted"
  // answer makes the sync decide whether the reminder is still ahead, and that sync then fails as
  // a whole.
  file.accounts["acct"].reminders[kR] = reminder("r", 1, std::nullopt, "next tuesday");
  file.accounts["acct"].pending_operations = {operation(OperationKind::Edit, "edit")};
  t.start(state_file_text(file));
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  // Taken after activation, so that anything activation itself writes is not mistaken for an
  // effect of the refused syncs.
  const std::string before = t.file_text();
  const ReminderAccountState account = t.account();
  t.follow_ups.calls.clear();

  EXPECT_EQ(t.sync(result_json("edit", "deleted"), snapshot_json({})).json,
            R"("invalid triggerAt")");
  EXPECT_EQ(t.call("apply_reminder_sync_response",
                   R"({"accountId":"acct","accountEpoch":1,"result":null,"snapshot":{}})", "main")
                .ok,
            false);
  // The body also lacks a result, yet the error names the caller: a sync from any window but main
  // is turned away on that ground.
  EXPECT_EQ(t.call("apply_reminder_sync_response",
                   R"({"accountId":"acct","accountEpoch":1,"snapshot":)" + snapshot_json({}) + "}",
                   "reminder")
                .json,
            R"("reminder sync can only be applied by main")");
  const std::string extra_key =
      R"({"operationId":"o","reminderId":"r","outcome":"applied","replayed":false,"x":1})";
  EXPECT_FALSE(t.sync(extra_key, snapshot_json({})).ok);
  // Outcomes are matched by exact letter case; "Deleted" is not read as "deleted".
  EXPECT_FALSE(t.sync(result_json("edit", "Deleted"), snapshot_json({})).ok);
  EXPECT_EQ(t.file_text(), before);
  EXPECT_EQ(t.account(), account);
  EXPECT_TRUE(t.follow_ups.calls.empty());
}

} // namespace
} // namespace zorlan::reminders
