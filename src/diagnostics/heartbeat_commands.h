#pragma once

// The interface's heartbeat commands. They run on the main thread (synchronous commands), as
// the recorder's other producers do.

#include "core/result.h"
#include "diagnostics/heartbeat_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::app {
class App;
}
namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::diagnostics {

// A new user (trimmed; blank or absent means none) cuts the running sample under the old one
// and starts a new usage session. Saves either way; a failed save keeps the change.
core::Status set_app_heartbeat_user_id(app::App& app, const std::optional<std::string>& user_id);
// The pending samples; `settle` first cuts the time so far (rolled back when it cannot be saved).
core::Result<std::vector<AppHeartbeatSample>> read_app_heartbeat_samples(app::App& app,
                                                                         bool settle);
core::Status acknowledge_app_heartbeat_batch(app::App& app, std::string_view batch_id);
// Folds the per-day slices, closes finished days and answers every waiting batch; writes the file
// only when something changed, and rolls the recorder back when that write fails.
core::Result<std::vector<Batch>> prepare_app_heartbeat_batches(app::App& app,
                                                               const std::vector<DayPart>& parts,
                                                               std::string_view today,
                                                               bool flush_current);

// Binds the four commands and the reader of their "DayPartList" argument.
core::Status bind_heartbeat_commands(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::diagnostics
