#pragma once

// Binds the tools that start system programs (scripts, mail/calendar/reminders, browser,
// scripting dictionary) and the user's script switch, all on the blocking lane.

#include "app/commands/dispatcher.h"
#include "core/result.h"
#include "device/program_table.h"

namespace zorlan::device {

core::Status bind_program_tool_commands(app::commands::Dispatcher& dispatcher,
                                        ProgramTable programs = {});

} // namespace zorlan::device
