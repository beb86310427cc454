/*
 * Converts heartbeat samples, buckets, batches and day parts between structs and JSON. The record
 * readers hand read_fields a table of key names and get back the index of each key found, so a
 * table's order and the code that picks a member by index must agree. Required keys stand at the
 * front of a table and optional ones at the back. A batch is stored flat: its sample's members sit
 * beside its date, and both directions share the sample code for them.
 */
#include "diagnostics/heartbeat_records.h"

#include "core/json_read.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <functional>

namespace zorlan::diagnostics {
namespace json = core::json;

namespace {

// A reason's position here is its enum value, in reading and in writing: "quit" at index 2 is Quit
// = 2. Reordering the list or the enum alone would mislabel stored reasons.
constexpr std::array<std::string_view, 4> kReasons{"identity_change", "interval", "quit",
                                                   "system_sleep"};

AppHeartbeatSampleReason read_reason(const json::Value& v) {
  const std::string text = json::read_string(v);
  for (std::size_t i = 0; i < kReasons.size(); ++i) {
    if (kReasons[i] == text) {
      return static_cast<AppHeartbeatSampleReason>(i);
    }
  }
  // Nothing is returned after this call, so the function relies on fail throwing.
  json::fail(v, fmt::format("unknown variant `{}`, expected one of `identity_change`, "
                            "`interval`, `quit`, `system_sleep`",
                            text));
}

// Reads a record whose fields below `required` must all be present; the others may be missing.
template <std::size_t N>
void read_fields(const json::Value& v, std::string_view name,
                 const std::array<std::string_view, N>& fields, std::size_t required,
                 const std::function<void(std::size_t, const json::Value&)>& read_field) {
  // One flag per table entry, set by the index that read_record passes on, so presence is known
  // even when the value equals the member's default.
  std::array<bool, N> seen{};
  json::read_record(v, name, fields, [&](std::size_t field, const json::Value& value) {
    seen[field] = true;
    read_field(field, value);
  });
  // Runs after the whole record has been read, so the order of keys in the text does not matter.
  // The missing key named is the first one in table order.
  for (std::size_t i = 0; i < required; ++i) {
    if (!seen[i]) {
      json::fail(v, fmt::format("missing field `{}`", fields[i]));
    }
  }
}

// userId stands last so that a required count of 6 leaves it alone optional. The indexes are the
// case numbers in read_sample_field, and read_batch depends on the same order.
constexpr std::array<std::string_view, 7> kSampleFields{
    "capturedAtMs", "durationMs",     "durationSeconds", "reason",
    "sequence",     "usageSessionId", "userId"};

void read_sample_field(AppHeartbeatSample& s, std::size_t field, const json::Value& value) {
  switch (field) {
  case 0:
    s.captured_at_ms = json::read_u64(value);
    break;
  case 1:
    s.duration_ms = json::read_u64(value);
    break;
  case 2:
    s.duration_seconds = json::read_f64(value);
    break;
  case 3:
    s.reason = read_reason(value);
    break;
  case 4:
    s.sequence = json::read_u64(value);
    break;
  case 5:
    s.usage_session_id = json::read_string(value);
    break;
  // Index 6, userId. When the key is missing this is not reached and user_id keeps its empty
  // default.
  default:
    s.user_id = json::read_optional_string(value);
    break;
  }
}

// Leaves the braces to the caller, which lets write_batch put statisticDate into the same object
// ahead of these members.
void write_sample_members(json::Writer& w, const AppHeartbeatSample& s) {
  w.key("capturedAtMs");
  w.unsigned_integer(s.captured_at_ms);
  w.key("durationMs");
  w.unsigned_integer(s.duration_ms);
  w.key("durationSeconds");
  w.floating(s.duration_seconds);
  w.key("reason");
  w.string(reason_text(s.reason));
  w.key("sequence");
  w.unsigned_integer(s.sequence);
  w.key("usageSessionId");
  w.string(s.usage_session_id);
  w.key("userId");
  // The key is written even without a user; the null pointer tells the writer that there is no
  // text.
  w.optional_string(s.user_id ? &*s.user_id : nullptr);
}

void write_bucket(json::Writer& w, const Bucket& b) {
  w.begin_object();
  w.key("statisticDate");
  w.string(b.statistic_date);
  w.key("durationMs");
  w.unsigned_integer(b.duration_ms);
  w.key("capturedAtMs");
  w.unsigned_integer(b.captured_at_ms);
  w.key("userId");
  w.optional_string(b.user_id ? &*b.user_id : nullptr);
  w.end_object();
}

DayPart read_day_part(const json::Value& v) {
  constexpr std::array<std::string_view, 5> kFields{"usageSessionId", "sequence", "statisticDate",
                                                    "durationMs", "capturedAtMs"};
  // The scan below needs an object, so another JSON type has to be turned away before as_object.
  if (!v.is_object()) {
    json::fail_type(v, "struct DayPart");
  }
  for (const json::Member& member : v.as_object()) {
    // This scan is what makes a day part strict, as read_fields lets unknown keys pass. It comes
    // first, so a record with both an unknown and a missing key is reported for the unknown one.
    if (std::find(kFields.begin(), kFields.end(), member.key) == kFields.end()) {
      json::fail(member.value, fmt::format("unknown field `{}`, expected one of `usageSessionId`, "
                                           "`sequence`, `statisticDate`, `durationMs`, "
                                           "`capturedAtMs`",
                                           member.key));
    }
  }
  DayPart part;
  // The full table size as the required count makes all five keys mandatory.
  read_fields(v, "DayPart", kFields, kFields.size(),
              [&](std::size_t field, const json::Value& value) {
                switch (field) {
                case 0:
                  part.usage_session_id = json::read_string(value);
                  break;
                case 1:
                  part.sequence = json::read_u64(value);
                  break;
                case 2:
                  part.statistic_date = json::read_string(value);
                  break;
                case 3:
                  part.duration_ms = json::read_u64(value);
                  break;
                default:
                  part.captured_at_ms = json::read_u64(value);
                  break;
                }
              });
  return part;
}

} // namespace

std::string_view reason_text(AppHeartbeatSampleReason reason) {
  // at() throws std::out_of_range for a value outside the four reasons, such as one cast from a
  // stray number, where plain indexing would read past the array.
  return kReasons.at(static_cast<std::size_t>(reason));
}

void write_sample(json::Writer& w, const AppHeartbeatSample& sample) {
  w.begin_object();
  write_sample_members(w, sample);
  w.end_object();
}

void write_batch(json::Writer& w, const Batch& batch) {
  w.begin_object();
  w.key("statisticDate");
  w.string(batch.statistic_date);
  write_sample_members(w, batch.sample);
  w.end_object();
}

// Both arrays are written even when empty, although read_daily accepts a record without them.
void write_daily(json::Writer& w, const DailyHeartbeat& daily) {
  w.begin_object();
  w.key("buckets");
  w.begin_array();
  for (const Bucket& bucket : daily.buckets) {
    write_bucket(w, bucket);
  }
  w.end_array();
  w.key("batches");
  w.begin_array();
  for (const Batch& batch : daily.batches) {
    write_batch(w, batch);
  }
  w.end_array();
  w.end_object();
}

std::string samples_json(const std::vector<AppHeartbeatSample>& samples) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_array();
  for (const AppHeartbeatSample& sample : samples) {
    write_sample(w, sample);
  }
  w.end_array();
  return out;
}

std::string batches_json(const std::vector<Batch>& batches) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_array();
  for (const Batch& batch : batches) {
    write_batch(w, batch);
  }
  w.end_array();
  return out;
}

AppHeartbeatSample read_sample(const json::Value& v) {
  AppHeartbeatSample sample;
  read_fields(v, "AppHeartbeatSample", kSampleFields, 6,
              [&](std::size_t field, const json::Value& value) {
                read_sample_field(sample, field, value);
              });
  return sample;
}

Bucket read_bucket(const json::Value& v) {
  constexpr std::array<std::string_view, 4> kFields{"statisticDate", "durationMs", "capturedAtMs",
                                                    "userId"};
  Bucket bucket;
  // Three required keys: a bucket without userId is read as one with no user.
  read_fields(v, "Bucket", kFields, 3, [&](std::size_t field, const json::Value& value) {
    switch (field) {
    case 0:
      bucket.statistic_date = json::read_string(value);
      break;
    case 1:
      bucket.duration_ms = json::read_u64(value);
      break;
    case 2:
      bucket.captured_at_ms = json::read_u64(value);
      break;
    default:
      bucket.user_id = json::read_optional_string(value);
      break;
    }
  });
  return bucket;
}

Batch read_batch(const json::Value& v) {
  constexpr std::array<std::string_view, 8> kFields{"statisticDate",   "capturedAtMs", "durationMs",
                                                    "durationSeconds", "reason",       "sequence",
                                                    "usageSessionId",  "userId"};
  Batch batch;
  // Seven of the eight keys are required, again leaving out userId at the end.
  read_fields(v, "Batch", kFields, 7, [&](std::size_t field, const json::Value& value) {
    if (field == 0) {
      batch.statistic_date = json::read_string(value);
    } else {
      // The table is the sample's with statisticDate put in front, so indexes shift by one:
      // "reason" is 4 here and 3 in read_sample_field. A key added to one table must be added to
      // the other at the matching place.
      read_sample_field(batch.sample, field - 1, value);
    }
  });
  return batch;
}

DailyHeartbeat read_daily(const json::Value& v) {
  constexpr std::array<std::string_view, 2> kFields{"buckets", "batches"};
  DailyHeartbeat daily;
  // With no required keys, an empty object gives an empty daily record. The record is built in a
  // local, so a throw from a nested bucket or batch hands the caller nothing half-filled.
  read_fields(v, "DailyHeartbeat", kFields, 0, [&](std::size_t field, const json::Value& value) {
    if (field == 0) {
      daily.buckets = json::read_list<Bucket>(value, read_bucket);
    } else {
      daily.batches = json::read_list<Batch>(value, read_batch);
    }
  });
  return daily;
}

std::vector<DayPart> read_day_parts(const json::Value& v) {
  return json::read_list<DayPart>(v, read_day_part);
}

} // namespace zorlan::diagnostics
