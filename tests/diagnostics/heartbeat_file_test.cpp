// "app-heartbeat.json": its exact bytes, what start-up restores from it and what it refuses.

#include "core/files.h"
#include "heartbeat_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::diagnostics {
namespace {

using std::chrono::milliseconds;

// Reads the expected file from the test data folder whose path is set at compile time. The tests
// compare against its exact bytes, so a change to spacing, key order or number format in the
// writer needs the golden file changed with it.
std::string golden() {
  return test::read_text(std::filesystem::path(ZORLAN_TEST_DATA) / "golden" / "app-heartbeat.json");
}

class HeartbeatFile : public test::HeartbeatFixture {};

// One round trip through the reader, the recorder and the writer: the golden text is restored,
// then the recorder is rendered again and must give the same bytes. The spaces around the user id
// show that nothing trims it on the way.
TEST_F(HeartbeatFile, WritesTheGoldenBytesAndReadsThemBack) {
  test::write_text(file(), golden());
  restore();
  const auto restored = recorder();
  EXPECT_EQ(restored.user_id, " spaced user ") << "restored as stored";
  EXPECT_EQ(restored.next_sequence, 5U);
  ASSERT_EQ(restored.pending_samples.size(), 1U);
  // An exact comparison of doubles is right here, because the stored decimal has to become the
  // same double as the literal; otherwise it could not be written back as 0.002.
  EXPECT_EQ(restored.pending_samples[0].duration_seconds, 0.002);
  EXPECT_EQ(restored.daily.batches.size(), 1U);
  EXPECT_EQ(app_heartbeat_file_text(restored), golden());

  ASSERT_TRUE(persist_app_heartbeat(app(), restored).ok());
  EXPECT_EQ(test::read_text(file()), golden());
}

// A new recorder pins the layout without any data: lists and user are written even when they hold
// nothing, numbering starts at 1, and the text ends at the closing brace with no newline.
TEST_F(HeartbeatFile, AnEmptyRecorderWritesEmptyListsAndANullUser) {
  AppHeartbeatRecorder empty;
  EXPECT_EQ(app_heartbeat_file_text(empty),
            "{\n  \"daily\": {\n    \"buckets\": [],\n    \"batches\": []\n  },\n"
            "  \"version\": 1,\n  \"pendingSamples\": [],\n  \"lastUserId\": null,\n"
            "  \"nextSequence\": 1\n}");
}

TEST_F(HeartbeatFile, RestoresPendingSamplesInANewSessionAndAnnouncesThem) {
  test::write_text(file(), golden());
  // Taken before the restore, so the later comparison can tell whether start-up changed the file.
  const std::string before = test::read_text(file());
  restore();
  EXPECT_EQ(ready_payloads(), (std::vector<std::string>{R"({"pendingCount":1})"}));
  EXPECT_EQ(test::read_text(file()), before) << "start-up writes nothing";

  // The restore has started the count, so these 10 ms become a sample of their own. It takes
  // number 5, the stored next sequence, while the restored sample keeps the session it was
  // recorded in.
  advance(milliseconds(10));
  record_app_heartbeat_interval(app());
  const auto samples = recorder().pending_samples;
  ASSERT_EQ(samples.size(), 2U);
  EXPECT_EQ(samples[0].usage_session_id, "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b");
  EXPECT_NE(samples[1].usage_session_id, samples[0].usage_session_id);
  EXPECT_EQ(samples[1].sequence, 5U);
  EXPECT_EQ(samples[1].duration_ms, 10U) << "counting from start-up";
}

// The restored number is the largest of the stored one, the highest pending sequence plus one, and
// 1. With 5 stored and 7 and 9 pending it is 10; with 12 stored it stays 12. At UINT64_MAX it
// stays at the top instead of wrapping round to 0.
TEST_F(HeartbeatFile, TheNextSequenceNeverFallsBelowThePendingSamples) {
  struct Case {
    const char* name;
    std::uint64_t next_sequence;
    std::vector<std::uint64_t> pending;
    std::uint64_t expected;
  } cases[] = {
      {"behind the samples", 5, {7, 9}, 10},
      {"ahead of the samples", 12, {7, 9}, 12},
      {"no samples, no sequence", 0, {}, 1},
      {"a sample at the top", 3, {UINT64_MAX}, UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PersistedAppHeartbeat record;
    record.next_sequence = c.next_sequence;
    for (std::uint64_t sequence : c.pending) {
      // The values are given by position, so reordering the fields of the sample breaks this line.
      // Only the sequence matters to the function under test.
      record.pending_samples.push_back(
          {1, 1, 0.001, AppHeartbeatSampleReason::Interval, sequence, "s", std::nullopt});
    }
    EXPECT_EQ(restored_next_sequence(record), c.expected);
  }
}

// A refused file does not fail start-up: the restore still returns true, the recorder is empty and
// numbers from 1, and the text stays on disk as it was.
TEST_F(HeartbeatFile, UnreadableFilesAreLoggedOnceAndLeftAlone) {
  // It lacks durationMs alone. A missing userId would be accepted, so the refusal can only come
  // from the duration.
  const std::string sample_without_duration =
      R"({"pendingSamples":[{"capturedAtMs":1,"durationSeconds":0.1,"reason":"interval",)"
      R"("sequence":1,"usageSessionId":"s"}]})";
  struct Case {
    const char* name;
    std::string text;
    // Errors in the text or its shape carry the file's path in the log line; the refusal of a
    // version does not.
    bool names_path;
  } cases[] = {
      {"not JSON", "{\"version\":", true},
      {"a sample without durationMs", sample_without_duration, true},
      {"an unknown reason",
       R"({"pendingSamples":[{"capturedAtMs":1,"durationMs":1,"durationSeconds":0.1,)"
       R"("reason":"nap","sequence":1,"usageSessionId":"s"}]})",
       true},
      {"a key twice", R"({"version":1,"version":1})", true},
      {"a wrong type", R"({"lastUserId":5})", true},
      {"version 2", R"({"version":2})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(file(), c.text);
    // A new capture for each case, opened just before the restore, so the single line counted
    // below belongs to this case.
    test::LogCapture log;
    restore();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1U);
    const std::string prefix = "[app-heartbeat] ignored unreadable persisted queue: ";
    if (c.names_path) {
      // Only the start is compared, which leaves the wording of the reader's own error free to
      // change.
      EXPECT_TRUE(lines[0].starts_with(prefix + core::path_to_string(file()) + ": ")) << lines[0];
    } else {
      EXPECT_EQ(lines[0], prefix + "unsupported app heartbeat persistence version 2");
    }
    const auto r = recorder();
    EXPECT_TRUE(r.pending_samples.empty());
    EXPECT_EQ(r.next_sequence, 1U);
    EXPECT_EQ(test::read_text(file()), c.text) << "the file itself is not touched";
  }
}

// A file without a version is read like one with version 0. The recorder has no place for unknown
// keys, so saving it drops them and stamps version 1.
TEST_F(HeartbeatFile, OldVersionsAndUnknownKeysAreReadAndTheKeysGoWithTheNextSave) {
  for (const char* text : {R"({"nextSequence":3,"future":{"a":1}})",
                           R"({"version":0,"nextSequence":3,"future":{"a":1}})"}) {
    SCOPED_TRACE(text);
    test::write_text(file(), text);
    test::LogCapture log;
    restore();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(recorder().next_sequence, 3U);
    ASSERT_TRUE(persist_app_heartbeat(app(), recorder()).ok());
    const std::string after = test::read_text(file());
    EXPECT_EQ(after.find("future"), std::string::npos);
    EXPECT_NE(after.find("\"version\": 1"), std::string::npos);
  }
}

} // namespace
} // namespace zorlan::diagnostics
