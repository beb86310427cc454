#pragma once

// The system's dialogs: the folder chooser the user grants folders with (Qt's own dialog, modal
// to the main window) and the save dialog (qt_save_dialog.cpp).

#include "platform/dialogs.h"

#include <functional>
#include <string>
#include <utility>

namespace zorlan::shell {

class WindowRegistry;

class QtFolderDialog final : public platform::Dialogs {
public:
  // `title` answers the dialog's title in the interface's language when the dialog opens.
  QtFolderDialog(WindowRegistry& windows, std::function<std::string()> title)
      : windows_(windows), title_(std::move(title)) {}
  void choose_folder(FolderChosen done) override;
  void save_file(const std::string& suggested_name, SaveChosen done) override;

private:
  WindowRegistry& windows_;
  std::function<std::string()> title_;
};

} // namespace zorlan::shell
