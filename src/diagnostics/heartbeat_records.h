#pragma once

// The usage heartbeat's records in memory and in JSON: samples, the day parts the interface
// cuts them into, and the daily record of open per-day buckets and closed batches.

#include "core/json.h"
#include "core/json_writer.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::diagnostics {

enum class AppHeartbeatSampleReason : std::uint8_t {
  IdentityChange = 0,
  Interval = 1,
  Quit = 2,
  SystemSleep = 3,
};
std::string_view reason_text(AppHeartbeatSampleReason reason);

struct AppHeartbeatSample {
  std::uint64_t captured_at_ms = 0;
  std::uint64_t duration_ms = 0;
  double duration_seconds = 0;
  AppHeartbeatSampleReason reason = AppHeartbeatSampleReason::Interval;
  std::uint64_t sequence = 0;
  std::string usage_session_id;
  std::optional<std::string> user_id;
  friend bool operator==(const AppHeartbeatSample&, const AppHeartbeatSample&) = default;
};

// One piece of one sample inside one local day, as the interface sends it.
struct DayPart {
  std::string usage_session_id;
  std::uint64_t sequence = 0;
  std::string statistic_date;
  std::uint64_t duration_ms = 0;
  std::uint64_t captured_at_ms = 0;
};

// The open total of one local day for one user.
struct Bucket {
  std::string statistic_date;
  std::uint64_t duration_ms = 0;
  std::uint64_t captured_at_ms = 0;
  std::optional<std::string> user_id;
  friend bool operator==(const Bucket&, const Bucket&) = default;
};

// A closed daily total waiting for the interface's acknowledgement; the sample's
// usage_session_id is the batch id.
struct Batch {
  std::string statistic_date;
  AppHeartbeatSample sample;
  friend bool operator==(const Batch&, const Batch&) = default;
};

struct DailyHeartbeat {
  std::vector<Bucket> buckets;
  std::vector<Batch> batches;

  // Folds the pending samples' per-day slices into buckets and closes finished days into batches.
  // On failure neither this record nor `pending` has changed.
  core::Status prepare(std::vector<AppHeartbeatSample>& pending, const std::vector<DayPart>& parts,
                       std::string_view today, bool flush_current);

  friend bool operator==(const DailyHeartbeat&, const DailyHeartbeat&) = default;
};

void write_sample(core::json::Writer& w, const AppHeartbeatSample& sample);
void write_batch(core::json::Writer& w, const Batch& batch);
void write_daily(core::json::Writer& w, const DailyHeartbeat& daily);
// Compact JSON arrays, as the commands answer them.
std::string samples_json(const std::vector<AppHeartbeatSample>& samples);
std::string batches_json(const std::vector<Batch>& batches);

// Readers; they throw core::json::ReadError. Unknown keys are skipped except in a day part,
// which holds exactly its five keys.
AppHeartbeatSample read_sample(const core::json::Value& v);
Bucket read_bucket(const core::json::Value& v);
Batch read_batch(const core::json::Value& v);
DailyHeartbeat read_daily(const core::json::Value& v);
std::vector<DayPart> read_day_parts(const core::json::Value& v);

} // namespace zorlan::diagnostics
