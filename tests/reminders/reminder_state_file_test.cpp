// The state file's exact bytes, and which files the reader refuses and where.

#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::reminders {
namespace {

// Pins down the reminder state file in both directions: the text the writer produces and the texts
// the reader accepts or refuses. One fully populated state and its expected text serve the write
// test and the read-back test, so a format change has to be made in both. The reader tests splice
// small texts together from a minimal reminder and compare the reported line and column with the
// place where the text goes wrong. They cover the shape of the file only; whether a schema version
// is usable is decided by the store.
constexpr const char* kReminderId = "11111111-1111-4111-8111-111111111111";

// One account holding every record kind, with nulls and texts that need and need no escapes.
ReminderStateFile full_state() {
  ReminderAccountState account;
  // The content mixes a tab, a control character, a slash, a two-byte UTF-8 letter, quotes and a
  // backslash. In the expected text the tab, control character, quotes and backslash are escaped,
  // while the slash and the letter stay as they are. The spaces after the hex escapes matter:
  // without the one after \x01, the following "a" would be read as part of the escape.
  account.reminders[kReminderId] =
      Reminder{kReminderId,
               "tab\there \x01 a/b caf\xc3\xa9 \"q\" \\",
               "2026-03-01T09:30:00+09:00",
               3,
               3,
               ReminderSource{"ask", std::nullopt, "22222222-2222-4222-8222-222222222222"},
               "2026-02-01T00:00:00Z",
               "2026-02-02T00:00:00.5Z"};
  // The edit sets a new time and nothing else to change. The expected text has no key for what is
  // left unset here, unlike the records below, where a missing result is written as null.
  ReminderOperation edit;
  edit.kind = OperationKind::Edit;
  edit.operation_id = "33333333-3333-4333-8333-333333333333";
  edit.reminder_id = kReminderId;
  edit.actor = {"user", std::nullopt};
  edit.trigger_at = "2026-03-02T09:30:00Z";
  account.pending_operations.push_back(edit);
  account.modification_records.push_back({"44444444-4444-4444-8444-444444444444",
                                          kReminderId,
                                          "delete",
                                          {"ai", "ref"},
                                          std::nullopt,
                                          "2026-02-03T00:00:00Z"});
  account.modification_records.push_back(
      {"55555555-5555-4555-8555-555555555555",
       kReminderId,
       "create",
       {"system", std::nullopt},
       ReminderRevision{"x", "2026-03-01T00:00:00Z", 1, std::nullopt},
       "2026-02-04T00:00:00Z"});
  account.delivery.visible.push_back({kReminderId, 3});
  // The deadline is signed, so a negative value has to survive writing and reading unchanged.
  account.delivery.auto_dismiss_at_ms = -5;
  account.delivery.queued = {{{kReminderId, 2}}}; // never written
  account.tutorial_handoff = TutorialHandoff{"66666666-6666-4666-8666-666666666666", false};
  ReminderStateFile file;
  file.accounts["acct"] = account;
  // An account with nothing in it still writes each of its keys, with empty containers and nulls.
  file.accounts["empty"] = ReminderAccountState{};
  return file;
}

// Compared byte for byte, so key order, the two-space indent, the one-line form of empty
// containers and the missing final newline are all part of the format. Any edit to full_state
// needs the same edit here.
constexpr const char* kFullText = R"({
  "schemaVersion": 2,
  "accounts": {
    "acct": {
      "reminders": {
        "11111111-1111-4111-8111-111111111111": {
          "id": "11111111-1111-4111-8111-111111111111",
          "content": "tab\there \u0001 a/b café \"q\" \\",
          "triggerAt": "2026-03-01T09:30:00+09:00",
          "scheduleGeneration": 3,
          "acknowledgedScheduleGeneration": 3,
          "source": {
            "kind": "ask",
            "sourceRef": null,
            "originPetId": "22222222-2222-4222-8222-222222222222"
          },
          "createdAt": "2026-02-01T00:00:00Z",
          "updatedAt": "2026-02-02T00:00:00.5Z"
        }
      },
      "pendingOperations": [
        {
          "kind": "edit",
          "operationId": "33333333-3333-4333-8333-333333333333",
          "reminderId": "11111111-1111-4111-8111-111111111111",
          "actor": {
            "kind": "user",
            "actorRef": null
          },
          "triggerAt": "2026-03-02T09:30:00Z"
        }
      ],
      "modificationRecords": [
        {
          "operationId": "44444444-4444-4444-8444-444444444444",
          "reminderId": "11111111-1111-4111-8111-111111111111",
          "action": "delete",
          "actor": {
            "kind": "ai",
            "actorRef": "ref"
          },
          "result": null,
          "createdAt": "2026-02-03T00:00:00Z"
        },
        {
          "operationId": "55555555-5555-4555-8555-555555555555",
          "reminderId": "11111111-1111-4111-8111-111111111111",
          "action": "create",
          "actor": {
            "kind": "system",
            "actorRef": null
          },
          "result": {
            "content": "x",
            "triggerAt": "2026-03-01T00:00:00Z",
            "scheduleGeneration": 1,
            "acknowledgedScheduleGeneration": null
          },
          "createdAt": "2026-02-04T00:00:00Z"
        }
      ],
      "delivery": {
        "visible": [
          {
            "reminderId": "11111111-1111-4111-8111-111111111111",
            "scheduleGeneration": 3
          }
        ],
        "autoDismissAtMs": -5
      },
      "tutorialHandoff": {
        "runId": "66666666-6666-4666-8666-666666666666",
        "opened": false
      }
    },
    "empty": {
      "reminders": {},
      "pendingOperations": [],
      "modificationRecords": [],
      "delivery": {
        "visible": [],
        "autoDismissAtMs": null
      },
      "tutorialHandoff": null
    }
  }
})";

TEST(ReminderStateFile, WritesTheExactBytes) {
  EXPECT_EQ(state_file_text(ReminderStateFile{}),
            "{\n  \"schemaVersion\": 2,\n  \"accounts\": {}\n}");
  EXPECT_EQ(state_file_text(full_state()), kFullText);
}

TEST(ReminderStateFile, ReadsItsOwnBytesBackWithoutTheQueue) {
  auto read = read_state_file_text(kFullText);
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  ReminderStateFile expected = full_state();
  // The queue is not in the text, so it cannot come back; the expected state must drop it before
  // the two are compared.
  expected.accounts["acct"].delivery.queued.clear();
  EXPECT_EQ(*read, expected);
}

TEST(ReminderStateFile, AnswersCompactlyWithTheSameKeys) {
  ReminderAccountState empty;
  // The reply form has the file's keys in the same order but no whitespace, and it covers one
  // account without the schemaVersion and accounts wrapper.
  EXPECT_EQ(account_state_json(empty),
            R"({"reminders":{},"pendingOperations":[],"modificationRecords":[],)"
            R"("delivery":{"visible":[],"autoDismissAtMs":null},"tutorialHandoff":null})");
}

// A reminder record as the file holds it, with `extra` spliced in before its closing brace.
std::string file_with_reminder(const std::string& reminder_members) {
  // The account leaves out autoDismissAtMs and tutorialHandoff, which the reader accepts as
  // absent. That keeps the cases built on this text down to the one thing they vary.
  return R"({"schemaVersion":2,"accounts":{"a":{"reminders":{"r":{)" + reminder_members +
         R"(}},"pendingOperations":[],"modificationRecords":[],"delivery":{"visible":[]}}}})";
}

// A smallest readable reminder: no acknowledged generation, and a source with only its kind. The
// reader does not check dates either, since "t" and "c" pass as times.
const std::string kReminderMembers =
    R"("id":"r","content":"c","triggerAt":"t","scheduleGeneration":1,)"
    R"("source":{"kind":"ask"},"createdAt":"c","updatedAt":"u")";

std::string with_delivery(const std::string& delivery_members) {
  std::string text = file_with_reminder(kReminderMembers);
  // 12 is the length of "visible":[] with its quotes, so exactly that member is swapped and the
  // braces around it stay. The searched text must match the one in file_with_reminder.
  return text.replace(text.find(R"("visible":[])"), 12, delivery_members);
}

// The byte offset that a 1-based line and column name.
std::size_t offset_of(const std::string& text, std::size_t line, std::size_t column) {
  std::size_t at = 0;
  for (std::size_t l = 1; l < line; ++l) {
    at = text.find('\n', at) + 1;
  }
  return at + column - 1;
}

TEST(ReminderStateFile, RefusesWhatIsNotAWholeClosedRecordAndSaysWhere) {
  // The cases separate refusals from allowed variations. Numbers must be plain integers within
  // range: 2.0, -1 and 18446744073709551616, one above the largest 64-bit value, are refused.
  // Records may also be arrays in field order, where a defaulted last value may be left out but a
  // required one may not. Queued groups are readable although the writer never produces them.
  const struct Case {
    const char* name;
    std::string text;
    const char* at; // the last occurrence of this text holds the fault; nullptr: readable
  } cases[] = {
      {"a third root key", "{\"schemaVersion\":2,\"accounts\":{},\n\"extra\":1}", "\"extra\""},
      {"an extra key in a reminder", file_with_reminder(kReminderMembers + R"(,"note":1)"),
       "\"note\""},
      {"a key given twice in a reminder",
       file_with_reminder(kReminderMembers + R"(,"content":"c")"), "\"content\""},
      {"schemaVersion 2.0", R"({"schemaVersion":2.0,"accounts":{}})", "2.0"},
      {"schemaVersion as text", R"({"schemaVersion":"2","accounts":{}})", "\"2\""},
      {"a negative generation",
       file_with_reminder(R"("id":"r","content":"c","triggerAt":"t","scheduleGeneration":-1,)"
                          R"("source":{"kind":"ask"},"createdAt":"c","updatedAt":"u")"),
       "-1"},
      {"a generation above u64",
       file_with_reminder(
           R"("id":"r","content":"c","triggerAt":"t","scheduleGeneration":18446744073709551616,)"
           R"("source":{"kind":"ask"},"createdAt":"c","updatedAt":"u")"),
       "18446744073709551616"},
      {"trailing garbage", "{\"schemaVersion\":2,\"accounts\":{}}\n x", "x"},
      {"trailing blank lines", "{\"schemaVersion\":2,\"accounts\":{}}\n\n  \n", nullptr},
      {"a missing required key, judged at the end", R"({"schemaVersion":2})", "}"},
      {"the array form", R"([2,{"a":[{},[],[],[[]],null]}])", nullptr},
      {"an array form without its last, defaulted value", R"([2,{"a":[{},[],[],[[]]]}])", nullptr},
      {"an array form without a required value", R"([2,{"a":[{},[],[]]}])", "[{},[],[]]"},
      {"queued groups",
       with_delivery(R"("visible":[],"queued":[[{"reminderId":"r","scheduleGeneration":1}]])"),
       nullptr},
      {"queued null", with_delivery(R"("visible":[],"queued":null)"), "null"},
      {"version 3 reads; the store refuses it", R"({"schemaVersion":3,"accounts":{}})", nullptr},
      {"version 1 reads; the store refuses it", R"({"schemaVersion":1,"accounts":{}})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_state_file_text(c.text);
    if (c.at == nullptr) {
      EXPECT_TRUE(read.ok()) << read.error().to_string();
      continue;
    }
    ASSERT_FALSE(read.ok());
    const std::string at(c.at);
    // The last occurrence is the one that counts because a repeated key also appears earlier,
    // where it is still valid.
    const std::size_t start = c.text.rfind(at);
    const std::size_t fault = offset_of(c.text, read.error().line, read.error().column);
    EXPECT_GE(fault, start) << read.error().to_string();
    // The position may be anywhere from the first byte of the marked text to just past its end, as
    // a reader may report a token at its start or after consuming it. For {"schemaVersion":2} the
    // closing brace is at offset 18, so 18 and 19 both pass.
    EXPECT_LE(fault, start + at.size()) << read.error().to_string();
  }
}

TEST(ReminderStateFile, KeepsTheLaterEntryOfARepeatedMapKey) {
  // Both map levels repeat a key: reminder "r" twice within the first account "a", then "a" itself
  // again with no reminders. Repeats are allowed here because these keys are data, whereas a
  // repeated field of a record is refused.
  const std::string text =
      R"({"schemaVersion":2,"accounts":{"a":{"reminders":{)"
      R"("r":{"id":"first","content":"c","triggerAt":"t","scheduleGeneration":1,"source":{"kind":"ask"},"createdAt":"c","updatedAt":"u"},)"
      R"("r":{"id":"second","content":"c","triggerAt":"t","scheduleGeneration":1,"source":{"kind":"ask"},"createdAt":"c","updatedAt":"u"}},)"
      R"("pendingOperations":[],"modificationRecords":[],"delivery":{"visible":[]}},)"
      R"("a":{"reminders":{},"pendingOperations":[],"modificationRecords":[],"delivery":{"visible":[]}}}})";
  auto read = read_state_file_text(text);
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  // The later account replaces the earlier one whole; its reminders are not merged.
  EXPECT_TRUE(read->accounts.at("a").reminders.empty()) << "the later account wins";

  // Cuts the text before the second "a", which is the only one preceded by a comma, and adds back
  // the two braces that close the accounts map and the root. With the first account left, the
  // repeated reminder key can be checked.
  const std::string one_account = text.substr(0, text.rfind(R"(,"a":{"reminders":{})")) + "}}";
  auto kept = read_state_file_text(one_account);
  ASSERT_TRUE(kept.ok()) << kept.error().to_string();
  EXPECT_EQ(kept->accounts.at("a").reminders.at("r").id, "second");
}

TEST(ReminderStateFile, AnAbsentAcknowledgementReadsAsNoneAndIsWrittenAsNull) {
  auto read = read_state_file_text(file_with_reminder(kReminderMembers));
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  EXPECT_EQ(read->accounts.at("a").reminders.at("r").acknowledged_schedule_generation,
            std::nullopt);
  // An absent key is therefore not kept absent: reading and writing such a file adds the key with
  // an explicit null.
  EXPECT_NE(state_file_text(*read).find("\"acknowledgedScheduleGeneration\": null"),
            std::string::npos);
}

} // namespace
} // namespace zorlan::reminders
