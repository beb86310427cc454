#pragma once

// The folder chooser the user grants folders with: Qt's own dialog, modal to the main window.

#include "platform/dialogs.h"

namespace zorlan::shell {

class WindowRegistry;

class QtFolderDialog final : public platform::Dialogs {
public:
  explicit QtFolderDialog(WindowRegistry& windows) : windows_(windows) {}
  void choose_folder(FolderChosen done) override;

private:
  WindowRegistry& windows_;
};

} // namespace zorlan::shell
