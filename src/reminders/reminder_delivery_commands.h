#pragma once

// The card's Done and Snooze, the entry from the pet or the main window, and the timing read.

#include "core/result.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zorlan::reminders {

// Applies acknowledge or snooze to the whole group on the card, as one batch that must match
// the group member by member; a batch already recorded answers the state without writing.
core::Result<std::string>
commit_reminder_delivery_action(app::App& app, app::AppState& state, ReminderServices services,
                                const std::string& account_id, std::uint64_t account_epoch,
                                const std::vector<ReminderOperation>& operations,
                                bool defer_window_refresh);

// {"kind": "manager" | "tutorial" | "tutorial-active", "tutorialId": ...}. Opening the tutorial
// prompt moves a begun tutorial on; otherwise the main window opens its reminder manager.
// `present_main_window` runs only once the lock is released.
core::Result<std::string> open_reminder_entry(app::App& app, app::AppState& state,
                                              const std::function<core::Status()>& present_main);

core::Result<std::string> get_reminder_timing_state(app::App& app, app::AppState& state);

} // namespace zorlan::reminders
