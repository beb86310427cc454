#pragma once

// Nothing on a Linux desktop writes crash reports the summary can read, so the application
// writes its own: one text report per fatal signal, in the older ".crash" form. The crashed
// thread's frames start at the faulting instruction and each names its module, the offset into
// it and the module's build id (see crash_frames.h).

#include "core/result.h"

#include <filesystem>
#include <string>

namespace zorlan::diagnostics {

// The reports' folder inside the application's state folder.
std::filesystem::path crash_reports_folder(const std::filesystem::path& state_folder);

struct CrashHandlerSettings {
  std::filesystem::path folder; // created with mode 0700 when missing
  std::string product_name;     // names the process and the report files
  std::string version;
};

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, once per process; a
// later call only changes where and what the next report says. After writing its report the
// handler hands the signal on to the handler installed before it, or to the default action, so
// the process still ends by that signal. The calling thread gets an alternate signal stack, so
// its stack overflowing is reported too.
core::Status install_crash_handler(const CrashHandlerSettings& settings);

} // namespace zorlan::diagnostics
