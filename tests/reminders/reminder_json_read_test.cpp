// The reminder records read strictly, in both forms: each row is an input, its form, and the
// exact message (with its line and column in the text form), or "ok" when the record reads.

#include "core/json.h"
#include "core/json_closed_record.h"
#include "reminders/reminder_json_read.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace zorlan::reminders {
namespace {

namespace json = core::json;
using json::Form;

using Reader = std::function<void(const json::Value&)>;

// The outcome of reading `text` as a record in `form`: "ok" or the error's whole text.
std::string outcome(Form form, const std::string& text, const Reader& reader) {
  // The strict readers are templates over a result type, so the lambda returns a dummy 0. What the
  // record reader built is dropped, since the rows judge only acceptance and the message.
  auto read_one = [&](const json::Value& v) {
    reader(v);
    return 0;
  };
  // In the text form the record is read while the document is being parsed, which is why its
  // errors can name a line and column.
  if (form == Form::Text) {
    auto read = json::read_strict_document<int>(text, read_one);
    return read ? "ok" : read.error().to_string();
  }
  // The value form parses the whole text first and reads the record from the finished value. Its
  // errors carry no position, and keys are met in byte order instead of document order.
  auto parsed = json::parse(text);
  if (!parsed) {
    // The prefix keeps a syntax error apart from a refusal by the record reader, so a row with a
    // broken input cannot pass by accident.
    return "unparsable: " + parsed.error().to_string();
  }
  auto read = json::read_strict_value<int>(*parsed, read_one);
  // Here the error already is the message, whereas the text form has to render its message
  // together with the position.
  return read ? "ok" : read.error();
}

// One line of a table. The same text may appear once for each form, because the two forms can
// report different faults for it.
struct Row {
  const char* name;
  Form form;
  Reader reader;
  std::string text;
  // Compared as a whole, so the wording, the quoting of names and the position are all part of the
  // contract.
  std::string expected;
};

// The checks are expectations and not assertions, so one failing row does not hide the rows after
// it. The trace names the row and the message shows its input.
void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(outcome(row.form, row.text, row.reader), row.expected) << row.text;
  }
}

// These wrappers give the readers one common signature and discard the records they return, so
// that a table can mix record types.
const Reader kFile = [](const json::Value& v) { read_state_file(v); };
const Reader kAccount = [](const json::Value& v) { read_account_state(v); };
const Reader kReminder = [](const json::Value& v) { read_reminder(v); };
const Reader kSource = [](const json::Value& v) { read_source(v); };
const Reader kDelivery = [](const json::Value& v) { read_delivery_state(v); };
const Reader kOperation = [](const json::Value& v) { read_operation(v); };
const Reader kActor = [](const json::Value& v) { read_actor(v); };
const Reader kRecord = [](const json::Value& v) { read_modification_record(v); };
const Reader kResult = [](const json::Value& v) { read_operation_result(v); };
const Reader kSnapshot = [](const json::Value& v) { read_snapshot(v); };

// Short names keep the form column of the tables narrow.
constexpr Form T = Form::Text;
constexpr Form V = Form::Value;

// A bare member without braces or commas, to be spliced into larger records. The text rows state
// exact columns, so changing the length of a shared fragment shifts the expected positions of the
// rows that use it.
const std::string kSourceAsk = R"("source":{"kind":"ask"})";
// A reminder's members after `content` and `triggerAt`, with `extra` before the source.
std::string reminder_with(const std::string& generations) {
  // The caller's fragment needs no comma at either end, since both are supplied here. It may hold
  // several members, such as a generation followed by an acknowledgement.
  return R"({"id":"r","content":"c","triggerAt":"t",)" + generations + "," + kSourceAsk +
         R"(,"createdAt":"c","updatedAt":"u"})";
}
// The four members an account needs. The hand-off is left out because it is optional, and the
// braces are left to the rows so that they can append a fifth member.
const std::string kAccountMembers =
    R"("reminders":{},"pendingOperations":[],"modificationRecords":[],"delivery":{"visible":[]})";
// Must stay above the strings that are built from it: constants of one file are initialised from
// top to bottom, and an earlier user would read a string that does not exist yet.
const std::string kAi = R"("actor":{"kind":"ai"})";

// Absent and null are separate cases. An acknowledgement, a hand-off or a dismissal time may be
// null, but a queue may only be absent. In array form the places count: a source of one element is
// refused, while the same source filled up with nulls reads. A wrong type is reported before a
// wrong length, so [5] complains about the 5 and not about the two missing elements.
TEST(ReminderStateRecordsRead, MeetTheirTablesExactly) {
  // The numeric rows sit just past the limits. 18446744073709551616 is 2^64, which no integer type
  // here holds, so it arrives as a float and fails on its type. 9223372036854775808 is 2^63, still
  // an unsigned integer, so it fails on its value. The two faulty keys show the order of reading:
  // text meets triggerAt first and names the 1, while the value form sorts content ahead of it and
  // names the 2.
  check({
      {"an extra account key, listed with one of", V, kAccount,
       "{" + kAccountMembers + R"(,"note":1})",
       "unknown field `note`, expected one of `reminders`, `pendingOperations`, "
       "`modificationRecords`, `delivery`, `tutorialHandoff`"},
      {"an extra root key, two keys joined by or", T, kFile,
       R"({"schemaVersion":2,"accounts":{},"x":1})",
       "unknown field `x`, expected `schemaVersion` or `accounts` at line 1 column 37"},
      {"content twice, equal values", T, kReminder,
       R"({"id":"r","content":"c","content":"c","triggerAt":"t","scheduleGeneration":1,)" +
           kSourceAsk + R"(,"createdAt":"c","updatedAt":"u"})",
       "duplicate field `content` at line 1 column 34"},
      {"no updatedAt, judged at the end", T, kReminder,
       R"({"id":"r","content":"c","triggerAt":"t","scheduleGeneration":1,)" + kSourceAsk +
           R"(,"createdAt":"c"})",
       "missing field `updatedAt` at line 1 column 104"},
      {"no content nor createdAt: the earlier in table order", V, kReminder,
       R"({"id":"r","triggerAt":"t","scheduleGeneration":1,)" + kSourceAsk +
           R"(,"updatedAt":"u"})",
       "missing field `content`"},
      {"acknowledgement absent", V, kReminder, reminder_with(R"("scheduleGeneration":1)"), "ok"},
      {"acknowledgement null", V, kReminder,
       reminder_with(R"("scheduleGeneration":1,"acknowledgedScheduleGeneration":null)"), "ok"},
      {"acknowledgement negative", V, kReminder,
       reminder_with(R"("scheduleGeneration":1,"acknowledgedScheduleGeneration":-1)"),
       "invalid value: integer `-1`, expected u64"},
      {"acknowledgement 3.0", T, kReminder,
       reminder_with(R"("scheduleGeneration":1,"acknowledgedScheduleGeneration":3.0)"),
       "invalid type: floating point `3.0`, expected u64 at line 1 column 100"},
      {"generation above u64 is a float", V, kReminder,
       reminder_with(R"("scheduleGeneration":18446744073709551616)"),
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"schemaVersion 3 reads", T, kFile, R"({"schemaVersion":3,"accounts":{}})", "ok"},
      {"schemaVersion above u32", T, kFile, R"({"schemaVersion":4294967296,"accounts":{}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {"hand-off absent", V, kAccount, "{" + kAccountMembers + "}", "ok"},
      {"hand-off null", V, kAccount, "{" + kAccountMembers + R"(,"tutorialHandoff":null})", "ok"},
      {"hand-off without opened", V, kAccount,
       "{" + kAccountMembers + R"(,"tutorialHandoff":{"runId":"r"}})", "missing field `opened`"},
      {"hand-off opened as 1", V, kAccount,
       "{" + kAccountMembers + R"(,"tutorialHandoff":{"runId":"r","opened":1}})",
       "invalid type: integer `1`, expected a boolean"},
      {"queued absent", V, kDelivery, R"({"visible":[]})", "ok"},
      {"queued null", T, kDelivery, R"({"visible":[],"queued":null})",
       "invalid type: null, expected a sequence at line 1 column 28"},
      {"queued groups", V, kDelivery,
       R"({"visible":[],"queued":[[{"reminderId":"r","scheduleGeneration":1}]]})", "ok"},
      {"autoDismissAtMs null", V, kDelivery, R"({"visible":[],"autoDismissAtMs":null})", "ok"},
      {"autoDismissAtMs -5", V, kDelivery, R"({"visible":[],"autoDismissAtMs":-5})", "ok"},
      {"autoDismissAtMs above i64", V, kDelivery,
       R"({"visible":[],"autoDismissAtMs":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"a source with kind alone, any kind", V, kSource, R"({"kind":"mystery"})", "ok"},
      {"an origin pet that is no UUID", V, kSource, R"({"kind":"ask","originPetId":"x"})", "ok"},
      {"empty accounts", T, kFile, R"({"schemaVersion":2,"accounts":{}})", "ok"},
      {"a source array too short", V, kSource, R"(["ask"])",
       "invalid length 1, expected struct ReminderSource with 3 elements"},
      {"a source array filled with nulls", V, kSource, R"(["ask",null,null])", "ok"},
      {"a delivery array of one list", T, kDelivery, "[[]]", "ok"},
      {"a reminder array ending after its generation", T, kReminder, R"(["r","c","t",1])",
       "invalid length 4, expected struct Reminder with 8 elements at line 1 column 16"},
      {"a reminder array with null fifth", V, kReminder,
       R"(["r","c","t",1,null,{"kind":"ask"},"c","u"])", "ok"},
      {"an array too long, text", T, kSource, R"(["ask",null,null,4])",
       "trailing characters at line 1 column 19"},
      {"an array too long, value", V, kSource, R"(["ask",null,null,4])",
       "invalid length 4, expected fewer elements in array"},
      {"a type error comes before a short array's count", V, kSource, R"([5])",
       "invalid type: integer `5`, expected a string"},
      {"a second object after the file", T, kFile,
       "{\"schemaVersion\":2,\"accounts\":{}}\n{}", "trailing characters at line 2 column 1"},
      {"blank lines after the file", T, kFile, "{\"schemaVersion\":2,\"accounts\":{}}\n\n \n",
       "ok"},
      {"two faulty keys, text: document order", T, kReminder,
       R"({"triggerAt":1,"content":2})",
       "invalid type: integer `1`, expected a string at line 1 column 15"},
      {"two faulty keys, value: byte order", V, kReminder, R"({"triggerAt":1,"content":2})",
       "invalid type: integer `2`, expected a string"},
      {"a repeated key in an argument record", V, kSource, R"({"kind":"a","kind":"b"})",
       "duplicate field `kind`"},
  });
}

// Nesting `depth` levels deep in total: the root object, `accounts`, then arrays.
std::string nested_file(std::size_t depth) {
  // Opens the first two levels, the root object and accounts. The arrays become the value of key
  // a, so depth must be at least 3; with less, the key would have no value and the text would not
  // parse.
  std::string text = R"({"schemaVersion":2,"accounts":{"a":)";
  // Counting starts at 2 for the levels already open: depth 127 adds 125 arrays, and depth 128
  // adds 126.
  for (std::size_t i = 2; i < depth; ++i) {
    text += "[";
  }
  // Closes as many arrays as were opened, so the text is well formed and depth is the only thing
  // that can stop the parser.
  for (std::size_t i = 2; i < depth; ++i) {
    text += "]";
  }
  return text + "}}";
}

TEST(ReminderStateRecordsRead, NestUpTo127LevelsAndRefuseThe128th) {
  // 127 levels parse; the record is then refused for its shape, not its depth.
  const std::string deepest = outcome(T, nested_file(127), kFile);
  // Only the start of the message is compared, because the position that follows it does not
  // matter here.
  EXPECT_TRUE(deepest.starts_with("invalid type: sequence, expected a map")) << deepest;
  // One level more changes the kind of error: the parser gives up before the shape of the record
  // is judged.
  EXPECT_EQ(outcome(T, nested_file(128), kFile),
            "recursion limit exceeded at line 1 column 162");
}

// The three members common to the operation kinds. They are the complete payload of a delete, and
// the rows for other kinds append their own members after them. It reads kAi, so it has to be
// defined below it.
const std::string kDelete = R"("operationId":"o","reminderId":"r",)" + kAi;

// The tag decides which payload table applies, and kind may stand anywhere in the object. An
// unknown tag is therefore reported at the tag itself, even with a stray key x behind it, whereas
// a fault in the payload is reported in the text form at the end of the operation. In the value
// form the messages are the same without a position.
TEST(ReminderOperationsRead, MeetTheirTablesExactly) {
  // An array operation is the tag followed by the payload in table order. A create may leave off
  // its last value, acknowledgeOnCreate, but an edit needs all five places although the object
  // form lets content and triggerAt be absent. Names of actor kinds and a generation of 0 pass
  // here, because the reader checks shape and number range; committing an operation is what
  // refuses them.
  check({
      {"a delete", V, kOperation, R"({"kind":"delete",)" + kDelete + "}", "ok"},
      {"a delete with content, text: stands after the operation", T, kOperation,
       R"({"kind":"delete",)" + kDelete + R"(,"content":"c"})",
       "unknown field `content`, expected one of `operationId`, `reminderId`, `actor` at line 1 "
       "column 89"},
      {"a delete with content, value", V, kOperation,
       R"({"kind":"delete",)" + kDelete + R"(,"content":"c"})",
       "unknown field `content`, expected one of `operationId`, `reminderId`, `actor`"},
      {"a capital D, text: stands at the tag", T, kOperation,
       R"({"operationId":"o","kind":"Delete","x":1})",
       "unknown variant `Delete`, expected one of `create`, `edit`, `acknowledge`, `snooze`, "
       "`delete` at line 1 column 35"},
      {"no kind", V, kOperation, "{" + kDelete + "}", "missing field `kind`"},
      {"kind twice", T, kOperation, R"({"kind":"delete","kind":"delete",)" + kDelete + "}",
       "duplicate field `kind` at line 1 column 24"},
      {"reminderId twice", T, kOperation,
       R"({"kind":"delete",)" + kDelete + R"(,"reminderId":"r"})",
       "duplicate field `reminderId` at line 1 column 92"},
      {"a payload fault, text: stands after the operation", T, kOperation,
       R"({"kind":"delete","operationId":5,"reminderId":"r",)" + kAi + "}",
       "invalid type: integer `5`, expected a string at line 1 column 73"},
      {"a create without acknowledgeOnCreate", V, kOperation,
       R"({"kind":"create",)" + kDelete + R"(,"content":"c","triggerAt":"t",)" + kSourceAsk +
           "}",
       "ok"},
      {"a create with acknowledgeOnCreate null", V, kOperation,
       R"({"kind":"create",)" + kDelete + R"(,"content":"c","triggerAt":"t",)" + kSourceAsk +
           R"(,"acknowledgeOnCreate":null})",
       "ok"},
      {"a create as the tag and six values", T, kOperation,
       R"(["create","o","r",{"kind":"ai"},"c","t",{"kind":"ask"}])", "ok"},
      {"an edit changing nothing", V, kOperation, R"({"kind":"edit",)" + kDelete + "}", "ok"},
      {"an edit as the tag and three values", V, kOperation,
       R"(["edit","o","r",{"kind":"ai"}])",
       "invalid length 3, expected struct EditReminderOperation with 5 elements"},
      {"a payload array too long, text", T, kOperation,
       R"(["delete","o","r",{"kind":"ai"},1])",
       "invalid length 4, expected 3 elements in sequence at line 1 column 35"},
      {"a payload array too long, value", V, kOperation,
       R"(["delete","o","r",{"kind":"ai"},1])", "invalid length 4, expected 3 elements in sequence"},
      {"an actor array too long inside a payload", V, kOperation,
       R"(["delete","o","r",["ai",null,1]])", "invalid length 3, expected 2 elements in sequence"},
      {"an empty operation array", V, kOperation, "[]", "missing field `kind`"},
      {"an acknowledge at generation 0", V, kOperation,
       R"({"kind":"acknowledge",)" + kDelete + R"(,"baseScheduleGeneration":0})", "ok"},
      {"an acknowledge at generation -1", V, kOperation,
       R"({"kind":"acknowledge",)" + kDelete + R"(,"baseScheduleGeneration":-1})",
       "invalid value: integer `-1`, expected u64"},
      {"an acknowledge at generation 1.0", V, kOperation,
       R"({"kind":"acknowledge",)" + kDelete + R"(,"baseScheduleGeneration":1.0})",
       "invalid type: floating point `1.0`, expected u64"},
      {"a tag that is no string", V, kOperation, R"({"kind":5})",
       "invalid type: integer `5`, expected variant identifier"},
      {"an operation that is a number", V, kOperation, "5",
       "invalid type: integer `5`, expected internally tagged enum ReminderOperation"},
      {"any actor kind, a long reference", V, kActor,
       R"({"kind":"robot","actorRef":")" + std::string(2000, 'a') + R"("})", "ok"},
      {"an actor without kind", V, kActor, R"({"actorRef":"a"})", "missing field `kind`"},
      {"an actor with an extra key", V, kActor, R"({"kind":"ai","x":1})",
       "unknown field `x`, expected `kind` or `actorRef`"},
      {"a record with result null", V, kRecord,
       R"({"operationId":"o","reminderId":"r","action":"a",)" + kAi +
           R"(,"result":null,"createdAt":"c"})",
       "ok"},
      {"a record without createdAt", V, kRecord,
       R"({"operationId":"o","reminderId":"r","action":"a",)" + kAi + "}",
       "missing field `createdAt`"},
  });
}

// Leaves its brace open; the row supplies the remaining members and the closing brace.
const std::string kResultHead = R"({"operationId":"o","reminderId":"r",)";

// An outcome can be written as a plain name or as a map with that name as its one key and null as
// its value. Two keys are refused, and so is an unknown name in either spelling.
TEST(ReminderSyncRepliesRead, MeetTheirTablesExactly) {
  // The current generation may be absent or null, but replayed has no default and must be present.
  // A snapshot needs both lists even when they are empty.
  check({
      {"a result without its generation", V, kResult,
       kResultHead + R"("outcome":"stale_generation","replayed":false})", "ok"},
      {"a result with its generation null", V, kResult,
       kResultHead + R"("outcome":"deleted","replayed":true,"currentScheduleGeneration":null})",
       "ok"},
      {"a result without replayed", V, kResult, kResultHead + R"("outcome":"applied"})",
       "missing field `replayed`"},
      {"a shortened outcome", V, kResult, kResultHead + R"("outcome":"stale","replayed":true})",
       "unknown variant `stale`, expected one of `applied`, `stale_generation`, `deleted`"},
      {"an outcome as a map of one null", V, kResult,
       kResultHead + R"("outcome":{"applied":null},"replayed":true})", "ok"},
      {"an outcome map with two keys", V, kResult,
       kResultHead + R"("outcome":{"applied":null,"deleted":null},"replayed":true})",
       "invalid value: map, expected map with a single key"},
      {"an outcome map of an unknown name", V, kResult,
       kResultHead + R"("outcome":{"done":null},"replayed":true})",
       "unknown variant `done`, expected one of `applied`, `stale_generation`, `deleted`"},
      {"an outcome of another type", V, kResult, kResultHead + R"("outcome":5,"replayed":true})",
       "invalid type: integer `5`, expected string or map"},
      {"an empty snapshot", V, kSnapshot, R"({"reminders":[],"modificationRecords":[]})", "ok"},
      {"a snapshot without records", V, kSnapshot, R"({"reminders":[]})",
       "missing field `modificationRecords`"},
      {"a snapshot with an extra key", V, kSnapshot,
       R"({"reminders":[],"modificationRecords":[],"x":1})",
       "unknown field `x`, expected `reminders` or `modificationRecords`"},
      {"a snapshot of another type", V, kSnapshot, "null",
       "invalid type: null, expected struct ReminderSnapshotResponse"},
  });
}

// The tables above check only that a record reads; this test checks which values end up in the
// fields.
TEST(ReminderOperationsRead, KeepWhatTheyRead) {
  // The parse result is dereferenced unchecked, so these literals must be valid JSON. This array
  // ends after the source and omits acknowledgeOnCreate.
  const auto create = read_operation(*json::parse(
      R"(["create","o","r",{"kind":"ai"},"c","t",{"kind":"ask"}])"));
  EXPECT_EQ(create.kind, OperationKind::Create);
  EXPECT_EQ(create.content, "c");
  // A value left out stays empty and does not become false, so the two remain distinguishable.
  EXPECT_FALSE(create.acknowledge_on_create.has_value());
  // An edit that names neither member reads with both empty. Refusing such an edit is the task of
  // the commit.
  const auto edit = read_operation(*json::parse(R"({"kind":"edit",)" + kDelete + "}"));
  EXPECT_FALSE(edit.content.has_value());
  EXPECT_FALSE(edit.trigger_at.has_value());
  // The map spelling must give the same enum value as the plain name would. The local variable
  // hides the helper function of the same name within this test.
  const auto outcome = read_operation_result(*json::parse(
      kResultHead + R"("outcome":{"stale_generation":null},"replayed":true})"));
  EXPECT_EQ(outcome.outcome, OperationOutcome::StaleGeneration);
}

} // namespace
} // namespace zorlan::reminders
