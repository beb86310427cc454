/*
 * Opens a cached pet image or video in the desktop's default application, given a path as text.
 * The path must name an existing regular file, lie below the "pets" data folder once links are
 * resolved, and have a previewable extension; only then is it turned into a file URL for the
 * opener.
 */
#include "pet_assets/asset_path_opening.h"

#include "core/files.h"
#include "core/path_text.h"
#include "core/text.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <system_error>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;

namespace {

// Component by component, so "pets2" is not inside "pets".
bool lies_inside(const fs::path& file, const fs::path& folder) {
  // For folder /d/pets, the file /d/pets/a.png matches all the folder's parts and has one left
  // over, so it is inside; /d/pets itself has none left and is not.
  auto file_part = file.begin();
  for (const fs::path& part : folder) {
    if (file_part == file.end() || *file_part != part) {
      return false;
    }
    ++file_part;
  }
  return file_part != file.end();
}

bool is_previewable(const fs::path& file) {
  std::string extension = file.extension().string();
  if (extension.empty()) {
    return false;
  }
  // ".PNG" becomes "png", so the letter case of the extension does not matter.
  const std::string folded = core::ascii_lowercase(extension.substr(1));
  return std::ranges::find(kPreviewableExtensions, std::string_view(folded)) !=
         std::end(kPreviewableExtensions);
}

} // namespace

std::string file_url_for_path(std::string_view absolute_path) {
  std::string url = "file://";
  for (const char c : absolute_path) {
    // As a signed char, a byte above 127 would be negative and not format as two hex digits. A
    // space becomes %20, and a two-byte UTF-8 letter becomes two escapes.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                      byte == '~' || byte == '/';
    if (keep) {
      url += c;
    } else {
      url += fmt::format("%{:02X}", byte);
    }
  }
  return url;
}

core::Status open_asset_path(const core::Result<core::AppFolders>& folders,
                             platform::Opener& opener, std::string_view path) {
  const std::string_view trimmed = core::trim_white_space(path);
  const std::optional<fs::path> given = core::path_from_text(trimmed);
  std::error_code ec;
  if (trimmed.empty() || !given || !fs::is_regular_file(*given, ec)) {
    return core::err(fmt::format("Preview asset does not exist: {}", trimmed));
  }
  // Resolves links and "..", so a link inside the pets folder is judged by where it points.
  const fs::path file = fs::canonical(*given, ec);
  if (ec) {
    return core::err(core::os_error_text(ec.value()));
  }
  if (!folders) {
    return core::err(folders.error());
  }
  // Made canonical as well; otherwise a data folder reached through a link would not match the
  // resolved file.
  const fs::path pets = fs::canonical(folders->data / "pets", ec);
  if (ec) {
    return core::err(core::os_error_text(ec.value()));
  }
  if (!lies_inside(file, pets)) {
    return core::err("You can only preview pet assets generated or imported by the app.");
  }
  // The desktop would run a script or program with its default handler; only media go out.
  if (!is_previewable(file)) {
    return core::err(fmt::format("Only pet images and videos can be previewed: {}", trimmed));
  }
  // Passes on the resolved path that was checked, not the text that was given.
  if (auto opened = opener.open_file(file_url_for_path(file.native())); !opened) {
    return core::err(fmt::format("Failed to open preview: {}", opened.error()));
  }
  return {};
}

} // namespace zorlan::pet_assets
