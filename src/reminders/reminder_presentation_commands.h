#pragma once

// How the card's page and the main window read what the card shows: once at start, then by
// asking for a refresh of the card window and reading the presentation after it.

#include "core/result.h"
#include "reminders/reminder_commands.h"

#include <string>

namespace zorlan::reminders {

// The presentation as JSON, or null when nothing is due. Changes nothing.
core::Result<std::string> get_reminder_delivery_presentation(app::App& app, app::AppState& state,
                                                             AssistantTutorialAccess& tutorial);

// Refreshes the card window first (run or queued even when the answer is an error), then
// answers as get_reminder_delivery_presentation.
core::Result<std::string> refresh_reminder_delivery_presentation(app::App& app,
                                                                 app::AppState& state,
                                                                 ReminderServices services);

} // namespace zorlan::reminders
