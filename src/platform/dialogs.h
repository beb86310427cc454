#pragma once

// The system's own dialogs, where the user (not a page) names something.

#include <filesystem>
#include <functional>
#include <optional>

namespace zorlan::platform {

class Dialogs {
public:
  using FolderChosen = std::function<void(std::optional<std::filesystem::path>)>;
  virtual ~Dialogs() = default;
  // Main thread only. Shows the folder chooser over the main window and calls `done` once, on
  // the main thread, with the chosen folder, or nullopt when the user cancelled.
  virtual void choose_folder(FolderChosen done) = 0;
};

} // namespace zorlan::platform
