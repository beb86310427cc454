#pragma once

// How paths are shown back to the assistant: "~" for the home folder, the rest unchanged.

#include <filesystem>
#include <optional>
#include <string>

namespace zorlan::device {

// HOME, else USERPROFILE (a set but empty HOME counts as set); none when neither is set.
std::optional<std::filesystem::path> home_folder();

// Shows many paths against one canonical home folder, read once.
class DisplayPaths {
public:
  DisplayPaths();
  std::string operator()(const std::filesystem::path& path) const;
  // The display text of `name` inside a folder whose display text is `folder_text`.
  static std::string child(const std::string& folder_text, std::string_view name);

private:
  std::optional<std::string> home_; // canonical, as text
};

std::string display_path(const std::filesystem::path& path);

} // namespace zorlan::device
