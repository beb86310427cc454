// libFuzzer target: the heartbeat file reader must answer a record or an error for any bytes,
// never crash, and read the file it writes back to the same file.

#include "diagnostics/heartbeat_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

zorlan::diagnostics::AppHeartbeatRecorder
recorder_of(zorlan::diagnostics::PersistedAppHeartbeat record) {
  zorlan::diagnostics::AppHeartbeatRecorder recorder;
  recorder.next_sequence = zorlan::diagnostics::restored_next_sequence(record);
  recorder.daily = std::move(record.daily);
  recorder.pending_samples = std::move(record.pending_samples);
  recorder.user_id = std::move(record.last_user_id);
  return recorder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = zorlan::diagnostics::read_app_heartbeat_file_text(text);
  if (!record || !zorlan::diagnostics::check_app_heartbeat_version(*record)) {
    return 0;
  }
  const std::string written = zorlan::diagnostics::app_heartbeat_file_text(recorder_of(*record));
  auto again = zorlan::diagnostics::read_app_heartbeat_file_text(written);
  if (!again || zorlan::diagnostics::app_heartbeat_file_text(recorder_of(*again)) != written) {
    std::abort();
  }
  return 0;
}
