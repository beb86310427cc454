#include "diagnostics/diagnostics_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "app/config/app_config.h"
#include "diagnostics/crash_handler.h"
#include "diagnostics/crash_summary.h"
#include "diagnostics/runtime_environment.h"

#include <chrono>
#include <utility>

namespace zorlan::diagnostics {
using app::commands::Call;
using app::commands::Lane;

namespace {

constexpr std::string_view kReportingChannel = "prod";

std::optional<DesktopCrashSummary> summary_for(const Call& call) {
  // Only published builds report crashes; the check comes before the disk is touched.
  if (call.text(0) != kReportingChannel) {
    return std::nullopt;
  }
  const auto& folders = call.app().folders();
  if (!folders) {
    return std::nullopt;
  }
  const SystemTime now{std::chrono::milliseconds(call.app().clock().wall_ms())};
  return recent_desktop_crash_summary(crash_reports_folder(folders->state),
                                      app::config::app_config().identity.product_name, now);
}

// A job that fails is null, never an error.
std::optional<DesktopCrashSummary> guarded_summary_for(const Call& call) noexcept {
  try {
    return summary_for(call);
  } catch (...) {
    return std::nullopt;
  }
}

// A job that fails still answers the values the program knows without the system's files.
DesktopRuntimeEnvironment guarded_environment(const std::filesystem::path& root) noexcept {
  try {
    return desktop_runtime_environment(root);
  } catch (...) {
    return known_runtime_environment();
  }
}

} // namespace

core::Status bind_diagnostics_commands(app::commands::Dispatcher& d, DiagnosticsSources sources) {
  if (auto bound = d.bind(
          "get_recent_desktop_crash_summary",
          [](Call& call) {
            return app::commands::resolve(crash_summary_json(guarded_summary_for(call)));
          },
          Lane::blocking);
      !bound) {
    return bound;
  }
  return d.bind(
      "get_desktop_runtime_environment",
      [root = std::move(sources.system_root)](Call&) {
        return app::commands::resolve(runtime_environment_json(guarded_environment(root)));
      },
      Lane::blocking);
}

} // namespace zorlan::diagnostics
