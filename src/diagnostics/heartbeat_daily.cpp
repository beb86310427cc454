/*
 * Turns recorded samples into daily totals and those into batches. DailyHeartbeat::prepare matches
 * the caller's day parts to pending samples by session id and sequence, folds them into a bucket
 * per date and user, then closes finished buckets into batches. When a batch for the same date and
 * user is still waiting, the bucket stays open until that batch has been removed.
 */
#include "core/random_uuid.h"
#include "diagnostics/heartbeat_date.h"
#include "diagnostics/heartbeat_records.h"
#include "diagnostics/saturating.h"

#include <map>
#include <utility>

namespace zorlan::diagnostics {
namespace {

using SampleKey = std::pair<std::string, std::uint64_t>; // usageSessionId, sequence

bool waiting_batch(const std::vector<Batch>& batches, const Bucket& bucket) {
  for (const Batch& batch : batches) {
    if (batch.statistic_date == bucket.statistic_date && batch.sample.user_id == bucket.user_id) {
      return true;
    }
  }
  return false;
}

Batch close_bucket(const Bucket& bucket, AppHeartbeatSampleReason reason) {
  AppHeartbeatSample sample;
  sample.captured_at_ms = bucket.captured_at_ms;
  sample.duration_ms = bucket.duration_ms;
  sample.duration_seconds = static_cast<double>(bucket.duration_ms) / 1000.0;
  sample.reason = reason;
  sample.sequence = 1;
  sample.usage_session_id = core::random_uuid();
  sample.user_id = bucket.user_id;
  return Batch{bucket.statistic_date, std::move(sample)};
}

void fold_part(std::vector<Bucket>& buckets, const DayPart& part,
               const std::optional<std::string>& user_id) {
  for (Bucket& bucket : buckets) {
    if (bucket.statistic_date == part.statistic_date && bucket.user_id == user_id) {
      bucket.duration_ms = saturating_add(bucket.duration_ms, part.duration_ms);
      // Parts may arrive in any order, so the bucket keeps the latest capture time.
      bucket.captured_at_ms = std::max(bucket.captured_at_ms, part.captured_at_ms);
      return;
    }
  }
  buckets.push_back(Bucket{part.statistic_date, part.duration_ms, part.captured_at_ms, user_id});
}

} // namespace

// Checks come first and changes after, so the error returns leave pending, buckets and batches
// untouched. Parts that match no pending sample are checked for form and then ignored.
core::Status DailyHeartbeat::prepare(std::vector<AppHeartbeatSample>& pending,
                                     const std::vector<DayPart>& parts, std::string_view today,
                                     bool flush_current) {
  if (!valid_date(today)) {
    return core::err("invalid heartbeat date");
  }
  // A handful of parts per drain: an ordered map serves as well as a hash map here.
  std::map<SampleKey, std::vector<const DayPart*>> groups;
  for (const DayPart& part : parts) {
    if (!valid_date(part.statistic_date) || part.duration_ms == 0) {
      return core::err("invalid heartbeat day part");
    }
    // The pointers refer into parts, which outlives the map.
    groups[{part.usage_session_id, part.sequence}].push_back(&part);
  }
  for (const AppHeartbeatSample& sample : pending) {
    auto group = groups.find({sample.usage_session_id, sample.sequence});
    if (group == groups.end()) {
      continue;
    }
    // The parts must add up exactly to the sample: 5000 ms split at midnight into 2000 and 3000
    // passes, 2000 and 2000 is refused. The built-in reports a sum past 64 bits, which could
    // otherwise wrap round to a match.
    std::uint64_t sum = 0;
    for (const DayPart* part : group->second) {
      if (part->captured_at_ms > sample.captured_at_ms ||
          __builtin_add_overflow(sum, part->duration_ms, &sum)) {
        return core::err("heartbeat day parts do not match recorded duration");
      }
    }
    if (sum != sample.duration_ms) {
      return core::err("heartbeat day parts do not match recorded duration");
    }
  }

  std::vector<AppHeartbeatSample> still_pending;
  for (AppHeartbeatSample& sample : pending) {
    auto group = groups.find({sample.usage_session_id, sample.sequence});
    if (group == groups.end()) {
      // No parts came for this sample, so it waits for a later call.
      still_pending.push_back(std::move(sample));
      continue;
    }
    for (const DayPart* part : group->second) {
      fold_part(buckets, *part, sample.user_id);
    }
    groups.erase(group); // used up: a second sample of the same name folds nothing more
  }
  pending = std::move(still_pending);

  std::vector<Bucket> open;
  for (Bucket& bucket : buckets) {
    // Tested before flush_current, so even a flush adds no second batch for the same date and
    // user.
    if (waiting_batch(batches, bucket)) {
      open.push_back(std::move(bucket));
    } else if (flush_current) {
      batches.push_back(close_bucket(bucket, AppHeartbeatSampleReason::Quit));
    } else if (bucket.statistic_date < today) {
      // A day before today is over and closes with the ordinary reason; today's bucket, or one
      // dated ahead, stays open.
      batches.push_back(close_bucket(bucket, AppHeartbeatSampleReason::Interval));
    } else {
      open.push_back(std::move(bucket));
    }
  }
  buckets = std::move(open);
  return {};
}

} // namespace zorlan::diagnostics
