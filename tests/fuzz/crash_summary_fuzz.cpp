// libFuzzer target: whatever one crash report holds, the summary is null or a summary whose
// values hold no path, no white-space run and no more than their limits, with a crash named.

#include "core/text.h"
#include "diagnostics/crash_summary.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {
namespace fs = std::filesystem;
using zorlan::diagnostics::SystemTime;

// Made once per process, on the first input. The unique name keeps fuzzing processes that run side
// by side out of each other's reports.
const fs::path& report_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "crash-summary-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the string's own
    // writable buffer.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    return fs::path(pattern);
  }();
  return folder;
}

// Counts the bytes that do not have the form 10xxxxxx, which only continue a character. An é,
// stored as C3 A9, therefore counts once.
std::size_t code_points(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) {
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

// An absent value is fine, an empty one is not. The emptiness test comes first because front()
// must not be called on an empty string. Limits are in code points, not bytes.
void require_clean(const std::optional<std::string>& value, std::size_t limit) {
  if (!value) {
    return;
  }
  if (value->empty() || code_points(*value) > limit || !zorlan::core::is_valid_utf8(*value) ||
      value->find_first_of("/\\") != std::string::npos || value->find("  ") != std::string::npos ||
      value->front() == ' ') {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One name for all inputs: each overwrites the last, so the folder holds a single report.
  const fs::path path = report_folder() / "Corvelle-fuzz.ips";
  {
    // The inner block closes the stream, so the bytes are in the file before the summary reads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const SystemTime now{std::chrono::system_clock::now().time_since_epoch()};
  const auto summary =
      zorlan::diagnostics::recent_desktop_crash_summary(report_folder(), "Corvelle", now);
  if (!summary) {
    return 0;
  }
  if (!summary->exception_type && !summary->termination_reason) {
    std::abort();
  }
  require_clean(summary->crashed_app_version, 40);
  require_clean(summary->crashed_thread_frame, 180);
  require_clean(summary->exception_type, 180);
  require_clean(summary->termination_reason, 180);
  // Whatever the report holds, its id has a fixed form: 16 lower-case hexadecimal digits.
  if (summary->report_id.size() != 16 ||
      summary->report_id.find_first_not_of("0123456789abcdef") != std::string::npos) {
    std::abort();
  }
  return 0;
}
