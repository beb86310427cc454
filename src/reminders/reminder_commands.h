#pragma once

// The reminder commands of the pages: activating an account, reading its state, committing an
// operation and folding in the server's answer. Each works under the runtime's lock on a copy
// of the accounts, writes the state file and swaps the copy in only once it is on disk.

#include "core/result.h"
#include "reminders/reminder_records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::app {
class App;
struct AppState;
namespace commands {
class Dispatcher;
}
} // namespace zorlan::app

namespace zorlan::reminders {

class ReminderFollowUps;
class AssistantTutorialAccess;

// All must outlive the dispatcher.
struct ReminderServices {
  ReminderFollowUps& follow_ups;
  AssistantTutorialAccess& tutorial;
};

// The account's state as compact JSON, or null (a sign-out).
core::Result<std::string> activate_reminder_account(app::App& app, app::AppState& state,
                                                    ReminderServices services,
                                                    const std::optional<std::string>& account_id,
                                                    std::uint64_t account_epoch);
core::Result<std::string> get_reminder_account_state(app::AppState& state,
                                                     const std::string& account_id,
                                                     std::uint64_t account_epoch);
core::Result<std::string> commit_reminder_operation(app::App& app, app::AppState& state,
                                                    ReminderServices services,
                                                    const std::string& account_id,
                                                    std::uint64_t account_epoch,
                                                    const ReminderOperation& operation);
// {"account": ..., "conflictOutcome": ...}
core::Result<std::string>
apply_reminder_sync_response(app::App& app, app::AppState& state, ReminderServices services,
                             const std::string& account_id, std::uint64_t account_epoch,
                             const std::optional<ReminderOperationResult>& result,
                             const ReminderSnapshotResponse& snapshot);

// Registers the record readers and binds the four commands.
core::Status bind_reminder_commands(app::commands::Dispatcher& dispatcher,
                                    ReminderServices services);

} // namespace zorlan::reminders
