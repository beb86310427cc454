/*
 * Converts the heartbeat recorder to its JSON file text and back. Reading yields a
 * PersistedAppHeartbeat and not a recorder: the version check and the choice of the next sequence
 * number are separate steps on that record, so one that reads well may still be refused for its
 * version.
 */
#include "diagnostics/heartbeat_file.h"

#include "core/json_read.h"
#include "core/json_writer.h"
#include "diagnostics/saturating.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace zorlan::diagnostics {
namespace json = core::json;

std::string app_heartbeat_file_text(const AppHeartbeatRecorder& recorder) {
  std::string out;
  json::Writer w(out, json::Style::Pretty);
  w.begin_object();
  w.key("daily");
  write_daily(w, recorder.daily);
  w.key("version");
  // Must stay below the 2 at which check_app_heartbeat_version starts to refuse.
  w.unsigned_integer(1);
  w.key("pendingSamples");
  w.begin_array();
  for (const AppHeartbeatSample& sample : recorder.pending_samples) {
    write_sample(w, sample);
  }
  w.end_array();
  w.key("lastUserId");
  w.optional_string(recorder.user_id ? &*recorder.user_id : nullptr);
  w.key("nextSequence");
  w.unsigned_integer(recorder.next_sequence);
  w.end_object();
  return out;
}

core::Result<PersistedAppHeartbeat> read_app_heartbeat_file_text(std::string_view text) {
  // A name's position here is its case number below, with nextSequence as the default, so the two
  // must change together.
  constexpr std::array<std::string_view, 5> kFields{"daily", "version", "pendingSamples",
                                                    "lastUserId", "nextSequence"};
  auto read = json::read_document<PersistedAppHeartbeat>(text, [&](const json::Value& v) {
    PersistedAppHeartbeat record;
    json::read_record(
        v, "PersistedAppHeartbeat", kFields, [&](std::size_t field, const json::Value& value) {
          switch (field) {
          case 0:
            record.daily = read_daily(value);
            break;
          case 1:
            record.version = json::read_u32(value);
            break;
          case 2:
            record.pending_samples = json::read_list<AppHeartbeatSample>(value, read_sample);
            break;
          case 3:
            record.last_user_id = json::read_optional_string(value);
            break;
          default:
            record.next_sequence = json::read_u64(value);
            break;
          }
        });
    return record;
  });
  if (!read) {
    return core::err(read.error().to_string());
  }
  return std::move(*read);
}

core::Status check_app_heartbeat_version(const PersistedAppHeartbeat& record) {
  // Versions 0 and 1 both pass.
  if (record.version >= 2) {
    return core::err(
        fmt::format("unsupported app heartbeat persistence version {}", record.version));
  }
  return {};
}

// Raises the stored number past those of the pending samples, which are told apart by session and
// sequence. With 3 and 7 pending and 5 stored the answer is 8; with none pending and 0 stored it
// is 1.
std::uint64_t restored_next_sequence(const PersistedAppHeartbeat& record) {
  std::uint64_t floor = 1;
  if (!record.pending_samples.empty()) {
    floor = 0;
    for (const AppHeartbeatSample& sample : record.pending_samples) {
      floor = std::max(floor, saturating_add(sample.sequence, 1));
    }
  }
  return std::max(record.next_sequence, floor);
}

} // namespace zorlan::diagnostics
