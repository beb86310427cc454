#pragma once

// The usage heartbeat's recorder: counts running time on the monotonic clock and cuts it
// into samples. AppState holds one behind its own lock.

#include "core/clock.h"
#include "diagnostics/heartbeat_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::diagnostics {

struct AppHeartbeatRecorder {
  // Where counting resumed last; absent while not counting. The default recorder has no
  // clock to read, so it counts from the start-up time that initialisation gives it.
  std::optional<core::MonotonicTime> mark;
  std::string usage_session_id = new_usage_session_id();
  std::optional<std::string> user_id;
  std::uint64_t next_sequence = 1;
  std::vector<AppHeartbeatSample> pending_samples;
  DailyHeartbeat daily;

  // Cuts the time since the mark into a sample and moves the mark to `now`; true when a
  // sample was added (none for an absent mark or a zero duration).
  bool enqueue_elapsed(core::MonotonicTime now, std::uint64_t captured_at_ms,
                       AppHeartbeatSampleReason reason);

  // Drops everything not yet sent that names `user` (samples, open day totals, closed batches);
  // when `user` is still the recorder's, the time counted for it since the last cut is dropped
  // too and counting goes on for nobody in a new session. True when anything changed.
  bool forget_user(std::string_view user, core::MonotonicTime now);

  static std::string new_usage_session_id();

  friend bool operator==(const AppHeartbeatRecorder&, const AppHeartbeatRecorder&) = default;
};

} // namespace zorlan::diagnostics
