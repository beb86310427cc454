/*
 * Checks how recorded samples, already cut into day parts by the caller, are folded into daily
 * totals and closed into batches. prepare() takes the pending samples, the parts and today's date:
 * it checks the input, adds each part to the bucket of its day and user, removes the folded
 * samples from the pending list, and then closes buckets into batches. A refused call must leave
 * both the pending list and the daily state as they were. Several tests call prepare() repeatedly
 * on one object, so each step depends on the state left by the one before.
 */
#include "diagnostics/heartbeat_records.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace zorlan::diagnostics {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMidnight = 1'704'153'600'000ULL; // an instant standing for 00:00

// The end comes before the duration, as in the struct. Seconds are derived from milliseconds, so
// 1'800'000 gives 1800.0. The session "s" is the same as in part(), and together with the sequence
// it ties a part to its sample.
AppHeartbeatSample sample(std::uint64_t sequence, std::uint64_t end, std::uint64_t duration,
                          std::optional<std::string> user = std::nullopt) {
  return {end,
          duration,
          static_cast<double>(duration) / 1000.0,
          AppHeartbeatSampleReason::Interval,
          sequence,
          "s",
          std::move(user)};
}

DayPart part(std::uint64_t sequence, const char* date, std::uint64_t duration, std::uint64_t end) {
  return {"s", sequence, date, duration, end};
}

// The 23:50 to 00:20 sample, cut at midnight.
struct AcrossMidnight : testing::Test {
  // The sample ends 20 minutes after midnight and lasts 30, so it began at 23:50.
  std::vector<AppHeartbeatSample> pending{sample(1, kMidnight + 1'200'000, 1'800'000)};
  // Ten minutes before midnight and twenty after add up to the sample's 1'800'000 ms, as prepare()
  // demands.
  std::vector<DayPart> parts{part(1, "2024-01-01", 600'000, kMidnight),
                             part(1, "2024-01-02", 1'200'000, kMidnight + 1'200'000)};
  DailyHeartbeat daily;
};

TEST_F(AcrossMidnight, FoldsIntoTwoDaysAndClosesOnlyTheFinishedOne) {
  ASSERT_TRUE(daily.prepare(pending, parts, "2024-01-02", false).ok());
  EXPECT_TRUE(pending.empty());
  ASSERT_EQ(daily.batches.size(), 1U);
  const Batch& closed = daily.batches[0];
  EXPECT_EQ(closed.statistic_date, "2024-01-01");
  EXPECT_EQ(closed.sample.duration_ms, 600'000U);
  EXPECT_EQ(closed.sample.duration_seconds, 600.0);
  // A batch takes the end of its own day's time, here midnight, and not the end of the sample it
  // came from.
  EXPECT_EQ(closed.sample.captured_at_ms, kMidnight);
  EXPECT_EQ(closed.sample.reason, AppHeartbeatSampleReason::Interval);
  EXPECT_EQ(closed.sample.sequence, 1U);
  // The batch gets a new id of 36 characters, the length of a UUID in text form, in place of the
  // session "s".
  EXPECT_EQ(closed.sample.usage_session_id.size(), 36U);
  EXPECT_EQ(daily.buckets,
            (std::vector<Bucket>{{"2024-01-02", 1'200'000, kMidnight + 1'200'000, std::nullopt}}));

  const DailyHeartbeat before = daily;
  ASSERT_TRUE(daily.prepare(pending, parts, "2024-01-02", false).ok());
  EXPECT_EQ(daily, before) << "parts of a sample no longer pending fold nothing";
}

// Durations must add up exactly: 600'000 + 1'199'999 is one short. In the overflow case kMax +
// 1'800'001 wraps round to 1'800'000, the very duration recorded, so an unchecked sum would pass.
// A part may not end after its sample, and dates need the strict form YYYY-MM-DD and a day that
// exists.
TEST_F(AcrossMidnight, PartsThatDoNotMatchTheirSampleChangeNothing) {
  struct Case {
    const char* name;
    std::vector<DayPart> parts;
    const char* today;
    const char* error;
  } cases[] = {
      {"one millisecond short",
       {part(1, "2024-01-01", 600'000, kMidnight),
        part(1, "2024-01-02", 1'199'999, kMidnight + 1'200'000)},
       "2024-01-02",
       "heartbeat day parts do not match recorded duration"},
      {"one millisecond late",
       {part(1, "2024-01-01", 600'000, kMidnight),
        part(1, "2024-01-02", 1'200'000, kMidnight + 1'200'001)},
       "2024-01-02",
       "heartbeat day parts do not match recorded duration"},
      {"a sum that overflows",
       {part(1, "2024-01-01", kMax, kMidnight), part(1, "2024-01-02", 1'800'001, kMidnight)},
       "2024-01-02",
       "heartbeat day parts do not match recorded duration"},
      {"a zero duration",
       {part(1, "2024-01-01", 0, kMidnight)},
       "2024-01-02",
       "invalid heartbeat day part"},
      {"a day that does not exist",
       {part(1, "2023-02-29", 1'800'000, kMidnight)},
       "2024-01-02",
       "invalid heartbeat day part"},
      {"a month of one digit",
       {part(1, "2024-2-05", 1'800'000, kMidnight)},
       "2024-01-02",
       "invalid heartbeat day part"},
      {"a signed year today", {}, "+2024-01-01", "invalid heartbeat date"},
      {"no such today", {}, "2023-02-29", "invalid heartbeat date"},
  };
  // This bucket is older than each valid today below, so a successful call would close it. Finding
  // it unchanged shows that a refused call stops before closing anything.
  daily.buckets.push_back({"2023-12-30", 5, 6, std::nullopt});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pending_copy = pending;
    DailyHeartbeat copy = daily;
    auto prepared = copy.prepare(pending_copy, c.parts, c.today, false);
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error(), c.error);
    EXPECT_EQ(pending_copy, pending);
    EXPECT_EQ(copy, daily);
  }
  EXPECT_TRUE(daily.prepare(pending, {}, "2024-02-29", false).ok()) << "a leap day is a day";
}

TEST(DailyHeartbeat, ClosingFollowsFlushTodayAndWaitingBatches) {
  DailyHeartbeat daily;
  // Samples 1 and 2 fall on the same day but belong to different users, and sample 3 falls on the
  // next day, which makes three buckets.
  std::vector<AppHeartbeatSample> pending{sample(1, 100, 10), sample(2, 200, 20, "u"),
                                          sample(3, 300, 30)};
  ASSERT_TRUE(daily
                  .prepare(pending,
                           {part(1, "2024-01-05", 10, 100), part(2, "2024-01-05", 20, 200),
                            part(3, "2024-01-06", 30, 300)},
                           "2024-01-05", false)
                  .ok());
  EXPECT_EQ(daily.buckets.size(), 3U) << "one bucket per day and user; a later day stays open";
  EXPECT_TRUE(daily.batches.empty());

  // No parts are needed to close buckets. The flush also marks the batches with the reason Quit
  // instead of Interval.
  ASSERT_TRUE(daily.prepare(pending, {}, "2024-01-05", true).ok());
  ASSERT_EQ(daily.batches.size(), 3U) << "flushing closes today and later days too";
  for (const Batch& batch : daily.batches) {
    EXPECT_EQ(batch.sample.reason, AppHeartbeatSampleReason::Quit);
  }
  EXPECT_NE(daily.batches[0].sample.usage_session_id, daily.batches[1].sample.usage_session_id);
  EXPECT_EQ(daily.batches[1].sample.user_id, "u");

  // More time on a day whose batch still waits: the bucket stays open, even when flushing.
  pending = {sample(4, 400, 40)};
  // Sample 4 has no user, and the batch for that day without a user is still waiting. A second one
  // may not be added beside it, so the 40 ms stay in a bucket.
  ASSERT_TRUE(daily.prepare(pending, {part(4, "2024-01-05", 40, 400)}, "2024-01-07", true).ok());
  EXPECT_EQ(daily.batches.size(), 3U);
  EXPECT_EQ(daily.buckets, (std::vector<Bucket>{{"2024-01-05", 40, 400, std::nullopt}}));

  // Once that batch is acknowledged, the day closes again with a new batch.
  daily.batches.erase(daily.batches.begin());
  // The day is now past and closes without a flush, so the reason is Interval. The waiting batch
  // of user "u" for the same day does not hold it back, because day and user count together. Two
  // batches remained, and this makes three.
  ASSERT_TRUE(daily.prepare(pending, {}, "2024-01-07", false).ok());
  ASSERT_EQ(daily.batches.size(), 3U);
  EXPECT_EQ(daily.batches.back().statistic_date, "2024-01-05");
  EXPECT_EQ(daily.batches.back().sample.duration_ms, 40U);
  EXPECT_EQ(daily.batches.back().sample.reason, AppHeartbeatSampleReason::Interval);
  EXPECT_TRUE(daily.buckets.empty());
}

TEST(DailyHeartbeat, SamplesWithoutPartsStayAndBucketsSaturate) {
  DailyHeartbeat daily;
  // Only 5 ms are left below the maximum, so adding 10 would wrap round to 4; the total has to
  // stop at kMax instead.
  daily.buckets.push_back({"2024-01-05", kMax - 5, 100, std::nullopt});
  std::vector<AppHeartbeatSample> pending{sample(1, 200, 10), sample(2, 300, 20)};
  // The part ends at 150, before its sample's end at 200, which is allowed, and the bucket's end
  // moves from 100 to 150. Sample 2 has no part and stays pending for a later call.
  ASSERT_TRUE(daily.prepare(pending, {part(1, "2024-01-05", 10, 150)}, "2024-01-05", false).ok());
  EXPECT_EQ(pending, (std::vector<AppHeartbeatSample>{sample(2, 300, 20)}));
  EXPECT_EQ(daily.buckets, (std::vector<Bucket>{{"2024-01-05", kMax, 150, std::nullopt}}));
}

} // namespace
} // namespace zorlan::diagnostics
