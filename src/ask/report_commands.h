#pragma once

// The report window's commands: the Ask window opens a report, the report page reads it.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::ask {

class ReportWindows;
struct AskWindowState;

// Both must outlive the dispatcher.
core::Status bind_report_commands(app::commands::Dispatcher& dispatcher, ReportWindows& reports,
                                  AskWindowState& ask);

} // namespace zorlan::ask
