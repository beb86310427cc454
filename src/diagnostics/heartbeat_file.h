#pragma once

// The text of "app-heartbeat.json": what a restart keeps of the recorder.

#include "core/json.h"
#include "core/result.h"
#include "diagnostics/app_heartbeat_recorder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::diagnostics {

inline constexpr const char* kAppHeartbeatFileName = "app-heartbeat.json";

struct PersistedAppHeartbeat {
  DailyHeartbeat daily;
  std::uint32_t version = 0;
  std::vector<AppHeartbeatSample> pending_samples;
  std::optional<std::string> last_user_id;
  std::uint64_t next_sequence = 0;
};

// The file's bytes for `recorder`: pretty JSON, version 1, no final line break.
std::string app_heartbeat_file_text(const AppHeartbeatRecorder& recorder);

// Reads the file's text as JSON into the record; the version is checked apart.
core::Result<PersistedAppHeartbeat> read_app_heartbeat_file_text(std::string_view text);
// Versions 0 (a file without one) and 1 are read; 2 and above are refused.
core::Status check_app_heartbeat_version(const PersistedAppHeartbeat& record);

// The sequence a restored recorder continues with: never below one past its pending samples.
std::uint64_t restored_next_sequence(const PersistedAppHeartbeat& record);

} // namespace zorlan::diagnostics
