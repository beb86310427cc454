/*
 * Turns the time since the mark into samples stamped with the current session and user, and
 * removes a user's unsent data on request. Both operations work on the mark and take the time from
 * the caller; neither locks, so the caller must hold the recorder's lock.
 */
#include "diagnostics/app_heartbeat_recorder.h"

#include "core/random_uuid.h"
#include "diagnostics/saturating.h"

#include <chrono>
#include <limits>

namespace zorlan::diagnostics {

bool AppHeartbeatRecorder::enqueue_elapsed(core::MonotonicTime now, std::uint64_t captured_at_ms,
                                           AppHeartbeatSampleReason reason) {
  if (!mark) {
    return false;
  }
  std::uint64_t duration_ms = 0;
  if (now > *mark) {
    // Whole milliseconds, fractions truncated.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *mark);
    duration_ms = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
  }
  // Moves even when no sample follows: 1.9 ms gives a 1 ms sample, 0.4 ms gives none, and the
  // fraction is not carried over.
  mark = now;
  if (duration_ms == 0) {
    return false;
  }
  pending_samples.push_back(AppHeartbeatSample{captured_at_ms, duration_ms,
                                               static_cast<double>(duration_ms) / 1000.0, reason,
                                               next_sequence, usage_session_id, user_id});
  // Stays at the largest value instead of wrapping to 0.
  if (next_sequence != std::numeric_limits<std::uint64_t>::max()) {
    ++next_sequence;
  }
  return true;
}

bool AppHeartbeatRecorder::forget_user(std::string_view user, core::MonotonicTime now) {
  bool changed = false;
  if (user_id == user) {
    if (mark) {
      mark = now;
    }
    user_id.reset();
    usage_session_id = new_usage_session_id();
    changed = true;
  }
  // An absent id equals no name, so entries that belong to nobody stay.
  const auto names_user = [&](const std::optional<std::string>& id) { return id == user; };
  // `|=` does not short-circuit, so all three lists are swept whatever changed before.
  changed |= std::erase_if(pending_samples, [&](const AppHeartbeatSample& sample) {
               return names_user(sample.user_id);
             }) > 0;
  changed |= std::erase_if(daily.buckets,
                           [&](const Bucket& bucket) { return names_user(bucket.user_id); }) > 0;
  changed |= std::erase_if(daily.batches, [&](const Batch& batch) {
               return names_user(batch.sample.user_id);
             }) > 0;
  return changed;
}

std::string AppHeartbeatRecorder::new_usage_session_id() {
  return core::random_uuid();
}

} // namespace zorlan::diagnostics
