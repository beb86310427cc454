#pragma once

// The recorder's producers and its file: the interval, quit and power-boundary cuts, the save
// after each change, and the restore at start-up. The cuts run on the main thread: they queue
// the file's bytes under the recorder lock and leave the write to the file's writer.

#include "core/result.h"
#include "core/state_file_writer.h"
#include "diagnostics/app_heartbeat_recorder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace zorlan::app {
class App;
}

namespace zorlan::diagnostics {

inline constexpr const char* kHeartbeatSamplesReadyEvent = "app://heartbeat-samples-ready";

core::Result<std::filesystem::path> app_heartbeat_path(const app::App& app);
// Queues the whole recorder as the file's next content; the caller holds the recorder lock and
// waits for the write, or lets it finish behind, once it has let go.
core::Result<core::QueuedWrite> queue_app_heartbeat(const app::App& app,
                                                    const AppHeartbeatRecorder& recorder);
// Queues the recorder and waits for the write: off the main thread, with no lock held.
core::Status persist_app_heartbeat(const app::App& app, const AppHeartbeatRecorder& recorder);

// Announces the pending count to every window; a failure is logged.
void emit_samples_ready(app::App& app, std::uint64_t pending_count);

void record_app_heartbeat_interval(app::App& app);
void settle_app_heartbeat_for_quit(app::App& app);
// `will_sleep`: the machine will sleep (cut and stop counting); otherwise it woke.
void record_app_heartbeat_power_boundary(app::App& app, bool will_sleep);

// Replaces the recorder with the one the file keeps, in a new usage session counting from now,
// and announces its pending samples. Writes nothing. False when the recorder lock was poisoned
// (the recorder stays as it was, and no interval cuts may start).
bool restore_app_heartbeat(app::App& app);

} // namespace zorlan::diagnostics
