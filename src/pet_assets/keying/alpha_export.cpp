/*
 * Wraps an alpha exporter in checks: both paths before it runs, the output file after it. Success
 * therefore means that the exporter reported ok and that a non-empty file stands at output.
 */
#include "pet_assets/keying/alpha_export.h"

#include "core/files.h"
#include "core/text.h"

#include <fmt/format.h>
#include <string_view>
#include <system_error>

namespace zorlan::pet_assets::video_key {
namespace fs = std::filesystem;
namespace {

core::Status check_path(const fs::path& path, std::string_view label) {
  const std::string& bytes = path.native();
  // A path that utf8_lossy would alter cannot be passed on as text without naming another file.
  if (core::utf8_lossy(bytes) != bytes) {
    return core::err(fmt::format("invalid {} path: {}", label, core::path_to_string(path)));
  }
  // A zero byte is valid UTF-8 and gets past the test above, but a C string would end at it.
  if (bytes.find('\0') != std::string::npos) {
    return core::err(fmt::format("{} path contains a null byte", label));
  }
  return {};
}

} // namespace

core::Status export_video_with_alpha(AlphaVideoExporter& exporter, const fs::path& source,
                                     const fs::path& output, std::chrono::milliseconds time_limit) {
  if (core::Status checked = check_path(source, "alpha export source"); !checked) {
    return checked;
  }
  if (core::Status checked = check_path(output, "alpha export output"); !checked) {
    return checked;
  }
  const AlphaExportResult result = exporter.export_with_alpha(source, output, time_limit);
  if (result.status != AlphaExportStatus::ok) {
    // Without a text the number has to do: timed_out reads "alpha exporter failed with status 6".
    if (result.error.empty()) {
      return core::err(
          fmt::format("alpha exporter failed with status {}", static_cast<int>(result.status)));
    }
    return core::err(core::utf8_lossy(result.error));
  }
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(output, ec);
  // Tested before size, because a failed file_size returns the largest value, which would pass as
  // non-empty.
  if (ec) {
    return core::err(fmt::format("alpha exporter did not create {}: {}",
                                 core::path_to_string(output), core::os_error_text(ec.value())));
  }
  if (size == 0) {
    return core::err("alpha exporter created an empty movie");
  }
  return {};
}

} // namespace zorlan::pet_assets::video_key
