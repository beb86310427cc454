#pragma once

// The tray of the running application: the Qt tray, the actions it is bound to and the
// controller, made once the application, its windows and its way out exist. Relabelling
// before then does nothing.

#include "app/app.h"
#include "core/executor.h"
#include "core/result.h"
#include "shell/qt_main_thread.h"

#include <memory>

namespace zorlan::app::tray {
class TrayController;
}

namespace zorlan::shell {

class ExitController;
class QtTray;
class QtTrayActions;
class ShellStartup;
class WindowRegistry;

class ShellTray final : public app::TrayLabels {
public:
  ShellTray();
  ~ShellTray() override;
  ShellTray(const ShellTray&) = delete;
  ShellTray& operator=(const ShellTray&) = delete;

  // Once, on the main thread; tasks of the tray run on `runtime`, which must be stopped
  // before the tray goes.
  void attach(app::App& app, core::Executor& runtime, WindowRegistry& windows,
              ShellStartup& startup, ExitController& exit);

  // The start-up step: builds the menu and shows the icon.
  core::Status setup();

  void update_tray_labels() override;

private:
  QtMainThread main_thread_;
  std::unique_ptr<QtTray> tray_;
  std::unique_ptr<QtTrayActions> actions_;
  std::unique_ptr<app::tray::TrayController> controller_;
};

} // namespace zorlan::shell
