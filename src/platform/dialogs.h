#pragma once

// The system's own dialogs, where the user (not a page) names something.

#include "core/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zorlan::platform {

class Dialogs {
public:
  using FolderChosen = std::function<void(std::optional<std::filesystem::path>)>;
  virtual ~Dialogs() = default;
  // Main thread only. Shows the folder chooser over the main window and calls `done` once, on
  // the main thread, with the chosen folder, or nullopt when the user cancelled.
  virtual void choose_folder(FolderChosen done) = 0;

  // Where the user chose to save: a file path, or a location of another kind (its text).
  struct SaveLocation {
    std::optional<std::filesystem::path> path;
    std::string other;
  };
  using SaveChosen = std::function<void(core::Result<std::optional<SaveLocation>>)>;
  // Main thread only. Shows the save dialog offering `suggested_name` and calls `done` once, on
  // the main thread: the location, nullopt when the user cancelled, an error when no dialog could
  // be shown. Nothing waits meanwhile. The dialog itself asks before a file is replaced.
  virtual void save_file(const std::string& suggested_name, SaveChosen done) = 0;
};

} // namespace zorlan::platform
