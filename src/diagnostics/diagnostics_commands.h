#pragma once

#include "core/result.h"

#include <filesystem>

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::diagnostics {

// Where the runtime environment's system files are read; tests give a folder of their own.
struct DiagnosticsSources {
  std::filesystem::path system_root = "/";
};

// Binds `get_recent_desktop_crash_summary` and `get_desktop_runtime_environment`. Both do
// their file work on the blocking lane and answer null or nulls rather than fail.
core::Status bind_diagnostics_commands(app::commands::Dispatcher& dispatcher,
                                       DiagnosticsSources sources = {});

} // namespace zorlan::diagnostics
