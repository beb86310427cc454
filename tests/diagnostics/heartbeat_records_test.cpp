/*
 * Pins the text forms of the heartbeat records: which dates count as valid, how samples are
 * written, and what the readers of samples, day parts, buckets and batches accept. The reading
 * tests go through one helper that parses the text and then runs the given reader, so malformed
 * JSON and a refused record both come out as a failed result. The readers differ in strictness:
 * samples, buckets and batches pass over unknown keys, while a day part refuses them. A repeated
 * key is refused in the samples, the day parts and the daily record.
 */
#include "core/json.h"
#include "core/json_read.h"
#include "diagnostics/heartbeat_date.h"
#include "diagnostics/heartbeat_records.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::diagnostics {
namespace {

// The reader is passed in so that one helper serves every record type. A parse error is turned
// into text first, because the result carries its error as a string.
template <class T, class Reader> core::Result<T> read(std::string_view text, Reader reader) {
  auto value = core::json::parse(text);
  if (!value) {
    return core::err(value.error().to_string());
  }
  return core::json::read_value<T>(*value, reader);
}

// The form is strict: four, two and two ASCII digits with hyphens, and nothing before or after.
// The day must exist in the Gregorian calendar: 2000 is a leap year because 400 divides it, 1900
// is not, so 1900-02-29 is refused. Year 0000 passes, and full-width digits do not.
TEST(HeartbeatDate, AcceptsOnlyRealDaysWithFourDigitYears) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"2024-02-29", true},
      {"2024-12-31", true},
      {"2000-02-29", true},
      {"0000-01-01", true},
      {"2023-02-29", false},
      {"1900-02-29", false},
      {"2024-2-05", false},
      {"2024-13-01", false},
      {"2024-00-10", false},
      {"2024-04-31", false},
      {"2024-01-00", false},
      {"2024-01-01x", false},
      {"2024-01-01 ", false},
      {"+2024-01-01", false},
      {"-2024-01-01", false},
      {"2024/01/01", false},
      {"", false},
      {"２０２４-01-01", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valid_date(c.text), c.valid) << c.text;
  }
}

// Keys come in alphabetical order, and a missing user is written as null instead of being left
// out. A whole number of seconds keeps its fraction, 300.0 and not 300, so the value stays a float
// for whoever reads it.
TEST(HeartbeatRecords, SamplesWriteEverySevenKeysInOrderWithAFloatDuration) {
  AppHeartbeatSample sample{
      1'700'000'000'123ULL, 2, 0.002, AppHeartbeatSampleReason::SystemSleep, 7, "s-1",
      std::nullopt};
  // A copy with four fields changed; the time, sequence and session stay shared, so the second
  // record differs only where the test means it to.
  AppHeartbeatSample whole = sample;
  whole.duration_ms = 300'000;
  whole.duration_seconds = 300.0;
  whole.reason = AppHeartbeatSampleReason::IdentityChange;
  whole.user_id = "u-1";
  EXPECT_EQ(samples_json({sample, whole}),
            R"([{"capturedAtMs":1700000000123,"durationMs":2,"durationSeconds":0.002,)"
            R"("reason":"system_sleep","sequence":7,"usageSessionId":"s-1","userId":null},)"
            R"({"capturedAtMs":1700000000123,"durationMs":300000,"durationSeconds":300.0,)"
            R"("reason":"identity_change","sequence":7,"usageSessionId":"s-1","userId":"u-1"}])");
}

// A user may be absent or null, with the same outcome, and unknown keys are skipped. A missing
// duration, a second sequence, a reason outside the known names and a negative time each refuse
// the sample.
TEST(HeartbeatRecords, SampleReadingRules) {
  // Left without braces so that a case can append keys to it. Appending a sequence gives the key
  // twice, which is how that case is made.
  const std::string base = R"("capturedAtMs":5,"durationMs":2,"durationSeconds":0.002,)"
                           R"("reason":"quit","sequence":1,"usageSessionId":"s")";
  struct Case {
    std::string text;
    bool ok;
    std::optional<std::string> user;
  } cases[] = {
      {"{" + base + "}", true, std::nullopt},
      {"{" + base + R"(,"userId":null})", true, std::nullopt},
      {"{" + base + R"(,"userId":"u","extra":[1]})", true, "u"},
      {R"({"capturedAtMs":5,"durationSeconds":0.002,"reason":"quit","sequence":1,)"
       R"("usageSessionId":"s"})",
       false, std::nullopt},
      {"{" + base + R"(,"sequence":2})", false, std::nullopt},
      {R"({"capturedAtMs":5,"durationMs":2,"durationSeconds":0.002,"reason":"sleep",)"
       R"("sequence":1,"usageSessionId":"s"})",
       false, std::nullopt},
      {R"({"capturedAtMs":-5,"durationMs":2,"durationSeconds":0.002,"reason":"quit",)"
       R"("sequence":1,"usageSessionId":"s"})",
       false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto sample = read<AppHeartbeatSample>(c.text, read_sample);
    // Stops the test on a mismatch, since the lines below read the value and a failed result has
    // none.
    ASSERT_EQ(sample.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(sample->user_id, c.user);
      EXPECT_EQ(sample->reason, AppHeartbeatSampleReason::Quit);
    }
  }
}

// The keys may come in an order other than that of the fields, but the set is closed: one too few
// or one too many refuses the whole list.
TEST(HeartbeatRecords, ADayPartHoldsExactlyItsFiveKeys) {
  const std::string whole = R"({"usageSessionId":"s","sequence":3,"statisticDate":"2024-01-01",)"
                            R"("durationMs":10,"capturedAtMs":20})";
  auto parts = read<std::vector<DayPart>>("[" + whole + "]", read_day_parts);
  ASSERT_TRUE(parts.ok()) << parts.error();
  ASSERT_EQ(parts->size(), 1U);
  EXPECT_EQ((*parts)[0].usage_session_id, "s");
  EXPECT_EQ((*parts)[0].sequence, 3U);
  EXPECT_EQ((*parts)[0].statistic_date, "2024-01-01");
  EXPECT_EQ((*parts)[0].duration_ms, 10U);
  EXPECT_EQ((*parts)[0].captured_at_ms, 20U);

  // In turn: a missing capturedAtMs, an extra userId, a sequence given as text, a sequence given
  // twice, and an object where the list should be.
  for (const std::string& refused : std::vector<std::string>{
           std::string(R"([{"usageSessionId":"s","sequence":3,"statisticDate":"2024-01-01",)"
                       R"("durationMs":10}])"),
           R"([{"usageSessionId":"s","sequence":3,"statisticDate":"2024-01-01",)"
           R"("durationMs":10,"capturedAtMs":20,"userId":null}])",
           R"([{"usageSessionId":"s","sequence":"3","statisticDate":"2024-01-01",)"
           R"("durationMs":10,"capturedAtMs":20}])",
           R"([{"usageSessionId":"s","sequence":3,"sequence":3,"statisticDate":"2024-01-01",)"
           R"("durationMs":10,"capturedAtMs":20}])",
           std::string(R"({"parts":[]})"),
       }) {
    EXPECT_FALSE(read<std::vector<DayPart>>(refused, read_day_parts).ok()) << refused;
  }
}

// Unknown keys at the top, in a bucket and in a batch are passed over, so a file with additional
// keys can still be read.
TEST(HeartbeatRecords, BucketsAndBatchesReadBackKeepTheirKnownKeys) {
  auto daily = read<DailyHeartbeat>(
      R"({"future":1,"buckets":[{"statisticDate":"2024-01-01","durationMs":1,"capturedAtMs":2,)"
      R"("note":"x"}],"batches":[{"statisticDate":"2024-01-01","capturedAtMs":2,"durationMs":1,)"
      R"("durationSeconds":0.001,"reason":"interval","sequence":1,"usageSessionId":"b",)"
      R"("userId":"u","note":true}]})",
      read_daily);
  ASSERT_TRUE(daily.ok()) << daily.error();
  ASSERT_EQ(daily->buckets.size(), 1U);
  // The last value is empty because the bucket's text gives nothing for it; an absent optional key
  // is no error.
  EXPECT_EQ(daily->buckets[0], (Bucket{"2024-01-01", 1, 2, std::nullopt}));
  ASSERT_EQ(daily->batches.size(), 1U);
  // In the text the sample's keys lie beside statisticDate, but in memory they form a nested
  // sample.
  EXPECT_EQ(daily->batches[0].sample.user_id, "u");

  // Both lists may be left out, yet naming one twice is refused even when both copies are empty.
  EXPECT_TRUE(read<DailyHeartbeat>("{}", read_daily).ok());
  EXPECT_FALSE(read<DailyHeartbeat>(R"({"buckets":[],"buckets":[]})", read_daily).ok());
  // The seconds are not worked out from durationMs; a batch has to bring both.
  EXPECT_FALSE(read<DailyHeartbeat>(
                   R"({"batches":[{"statisticDate":"2024-01-01","capturedAtMs":2,"durationMs":1,)"
                   R"("reason":"interval","sequence":1,"usageSessionId":"b"}]})",
                   read_daily)
                   .ok())
      << "a batch without durationSeconds";
}

} // namespace
} // namespace zorlan::diagnostics
