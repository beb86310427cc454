#pragma once

// The reminder tutorial: the user begins it from the main window, opens its prompt from the pet,
// submits it, and one second later a practice reminder arrives on the card like a real one.
// The practice reminder lives only in the runtime; it is never written or sent.

#include "core/result.h"
#include "reminders/reminder_commands.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace zorlan::reminders {

inline constexpr std::chrono::milliseconds kPracticeDelay{1000};

// Showing the pet and hiding the main window belong to the windows; they run unlocked.
struct TutorialWindows {
  std::function<core::Status()> show_pet;
  std::function<core::Status()> hide_main;
};

// The tutorial id; a second begin resumes the same tutorial.
core::Result<std::string> begin_reminder_tutorial(app::AppState& state, ReminderServices services,
                                                  const TutorialWindows& windows);

// Schedules the practice reminder: due a second from now, or at once when an assistant tutorial
// run owns it. An owned call creates the run's tutorial when none exists yet, since nothing
// else would.
core::Status schedule_tutorial_impl(app::App& app, app::AppState& state, ReminderServices services,
                                    std::string_view tutorial_id, bool owned);

core::Status submit_reminder_tutorial_prompt(app::App& app, app::AppState& state,
                                             ReminderServices services,
                                             std::string_view tutorial_id);

// Done on the practice card; a repeated Done changes nothing.
core::Status acknowledge_reminder_tutorial(app::App& app, app::AppState& state,
                                           ReminderServices services, std::string_view tutorial_id,
                                           bool defer_window_refresh);

// Whether an assistant tutorial run for `account_id` can show its practice reminder: the store
// is usable, that account is the active one, and no other reminder tutorial is under way.
bool practice_reminder_available(app::AppState& state, std::string_view account_id,
                                 std::string_view run_id);

// An assistant tutorial run ended: the reminder tutorial and the remembered acknowledgement that
// name it go, with the practice reminder's timer. Nothing on a poisoned lock.
void release_assistant_tutorial_run(app::App& app, app::AppState& state, std::string_view run_id);

// The practice card of an assistant tutorial run was closed after Done: the run leaves its
// reminder step. False when the card acknowledged another tutorial, or none.
core::Result<bool> finish_assistant_tutorial_reminder_exit(app::AppState& state,
                                                           ReminderServices services,
                                                           std::string_view tutorial_id);

// Marks the account's tutorial hand-off as opened and writes the state file.
core::Status mark_reminder_tutorial_opened(app::App& app, app::AppState& state,
                                           const std::string& account_id,
                                           const std::string& run_id);

} // namespace zorlan::reminders
