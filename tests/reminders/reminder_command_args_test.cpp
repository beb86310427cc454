// The reminder records that arrive as command arguments are read before the command runs,
// through the real dispatcher: an absent or unreadable one ends the command with its key.

#include "reminder_fixture.h"
#include "reminders/reminder_json_read.h"
#include "support/reminder_history.h"

#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

// Both lists are present but empty, and the text is a complete JSON value, so rows can splice it
// in unquoted right after a `"snapshot":` key.
const std::string kEmptySnapshot = R"({"reminders":[],"modificationRecords":[]})";

// The message goes through `reject` and only its JSON is kept, so the expected text carries the
// encoding of a rejected reply and can be compared with `reply.json` as it stands.
std::string invalid(const char* key, const char* command, const std::string& error) {
  return app::commands::reject(
             fmt::format("invalid args `{}` for command `{}`: {}", key, command, error))
      .json;
}

TEST(ReminderCommandArgs, ReadTheRecordsBeforeTheBody) {
  ReminderFixture t;
  t.start(std::nullopt);
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  const char* sync = "apply_reminder_sync_response";
  // The object is left open: each row appends its own members and the closing brace. A row that
  // appends nothing but `}` is the case where the key is absent.
  const std::string head = R"({"accountId":"acct","accountEpoch":1)";
  const struct Row {
    const char* name;
    const char* command;
    std::string body;
    std::string rejection; // empty: the body ran and answered
  } rows[] = {
      {"result absent", sync, head + R"(,"snapshot":)" + kEmptySnapshot + "}", ""},
      {"result null", sync, head + R"(,"result":null,"snapshot":)" + kEmptySnapshot + "}", ""},
      {"result of another type", sync, head + R"(,"result":5,"snapshot":)" + kEmptySnapshot + "}",
       invalid("result", sync,
               "invalid type: integer `5`, expected struct ReminderOperationResult")},
      {"snapshot absent", sync, head + "}",
       invalid("snapshot", sync,
               "command apply_reminder_sync_response missing required key snapshot")},
      {"snapshot null", sync, head + R"(,"snapshot":null})",
       invalid("snapshot", sync, "invalid type: null, expected struct ReminderSnapshotResponse")},
      {"a faulty snapshot: no position in the value form", sync,
       head + R"(,"snapshot":{"reminders":[],"modificationRecords":[],"x":1}})",
       invalid("snapshot", sync,
               "unknown field `x`, expected `reminders` or `modificationRecords`")},
      {"operation null", "commit_reminder_operation", head + R"(,"operation":null})",
       invalid("operation", "commit_reminder_operation",
               "invalid type: null, expected internally tagged enum ReminderOperation")},
      {"operation absent", "commit_reminder_operation", head + "}",
       invalid("operation", "commit_reminder_operation",
               "command commit_reminder_operation missing required key operation")},
      {"an operation with a key twice", "commit_reminder_operation",
       head + R"(,"operation":{"kind":"delete","kind":"delete"}})",
       invalid("operation", "commit_reminder_operation", "duplicate field `kind`")},
  };
  // The rows share one fixture, so whatever an accepted row changes is still there for the rows
  // after it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto reply = t.call(r.command, r.body);
    if (r.rejection.empty()) {
      EXPECT_TRUE(reply.ok) << reply.json;
    } else {
      EXPECT_FALSE(reply.ok);
      // The whole text must match, so a rejection for the wrong key, or by another check than the
      // reader's, fails the row.
      EXPECT_EQ(reply.json, r.rejection);
    }
  }
}

// An account's history is never pruned and comes whole with every sync: a long-lived account's
// snapshot passes the dispatcher's size screen and lands in the replica and the file.
TEST(ReminderCommandArgs, ASyncOfFiftyThousandHistoryRecordsGoesThrough) {
  ReminderFixture t;
  t.start(std::nullopt);
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  const std::string snapshot = large_snapshot_json(10'000, 50'000);
  // Guards the test's own premise: if the generated text shrank below 20 MB, the sync could pass
  // without putting the size screen under any load.
  ASSERT_GT(snapshot.size(), 20'000'000U);
  const auto reply = t.sync("null", snapshot);
  // The reply may be as large as the account, so a failure prints just its first 300 bytes.
  ASSERT_TRUE(reply.ok) << reply.json.substr(0, 300);
  const auto account = t.account();
  EXPECT_EQ(account.reminders.size(), 10'000U);
  ASSERT_EQ(account.modification_records.size(), 50'000U);
  // Records are numbered from 0, so the last of 50,000 carries 49'999; finding it at the back
  // shows that neither the end nor its place was lost.
  EXPECT_EQ(account.modification_records.back().operation_id, history_uuid('o', 49'999));
  // The file is parsed again from disk and compared with the account in memory as a whole, so a
  // record dropped or altered by the write would show even where the counts agree.
  auto on_disk = reminders::read_state_file_text(t.file_text());
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(on_disk->accounts.at("acct"), account);
}

} // namespace
} // namespace zorlan::test
