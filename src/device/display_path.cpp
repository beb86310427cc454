/*
 * Shortens paths for display by putting "~" in place of the home folder. The constructor resolves
 * that folder once, links included, and operator() then only compares text. A path that reaches
 * the home folder through a link is therefore shown in full unless the caller resolved it first.
 */
#include "device/display_path.h"

#include "core/files.h"

#include <cstdlib>
#include <string_view>

namespace zorlan::device {

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr) {
    return std::filesystem::path(home);
  }
  if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr) {
    return std::filesystem::path(profile);
  }
  return std::nullopt;
}

DisplayPaths::DisplayPaths() {
  auto home = home_folder();
  if (!home || home->empty()) {
    return;
  }
  // The error_code overload does not throw for a missing home folder; home_ stays empty and paths
  // are shown in full.
  std::error_code ec;
  auto canonical = std::filesystem::canonical(*home, ec);
  if (!ec) {
    home_ = canonical.string();
  }
}

std::string DisplayPaths::operator()(const std::filesystem::path& path) const {
  const std::string& text = path.native();
  if (home_) {
    const std::string& home = *home_;
    if (text == home) {
      return "~";
    }
    // Whole components only: /home/ann does not hold /home/anna.
    const bool root_home = home == "/";
    if (text.size() > home.size() && text.compare(0, home.size(), home) == 0 &&
        (root_home || text[home.size()] == '/')) {
      // A backslash is an ordinary name character here and stays as it is.
      return core::path_to_string("~/" + text.substr(root_home ? 1 : home.size() + 1));
    }
  }
  return core::path_to_string(path);
}

std::string DisplayPaths::child(const std::string& folder_text, std::string_view name) {
  std::string out = folder_text;
  if (out.empty() || out.back() != '/') {
    out += '/';
  }
  out += name;
  return out;
}

std::string display_path(const std::filesystem::path& path) {
  return DisplayPaths()(path);
}

} // namespace zorlan::device
