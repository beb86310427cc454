#pragma once

// The summary of the application's newest crash report from the last seven days: what
// crashed and where, with a stable id, or nothing. It never fails; every problem is nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::diagnostics {

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

struct CrashReportCandidate {
  std::string name;
  std::filesystem::path path;
  SystemTime modified;
  std::string format; // "ips" or "crash"
};

struct DesktopCrashSummary {
  std::optional<std::string> crashed_app_version;
  std::optional<std::string> crashed_thread_frame;
  std::optional<std::string> exception_type;
  std::string report_format;
  std::string report_id;
  std::optional<std::string> termination_reason;
};

// The listing's candidates for `product_name`, in listing order; entries that cannot be read
// are skipped.
std::vector<CrashReportCandidate> crash_report_candidates(const std::filesystem::path& folder,
                                                          std::string_view product_name,
                                                          SystemTime now);

// 16 lower-case hex digits of FNV-1a over the name and the modification time in whole
// milliseconds; nothing for a time before the epoch.
std::optional<std::string> crash_report_id(std::string_view name, SystemTime modified);

// Reads only the newest candidate of `folder`; `now` is the wall-clock time of the call.
std::optional<DesktopCrashSummary> recent_desktop_crash_summary(const std::filesystem::path& folder,
                                                                std::string_view product_name,
                                                                SystemTime now);

// The command's answer: the summary's six keys in order, or null.
std::string crash_summary_json(const std::optional<DesktopCrashSummary>& summary);

} // namespace zorlan::diagnostics
