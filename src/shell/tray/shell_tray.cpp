/*
 * Makes the tray, its actions and the controller in attach() and passes later calls to the
 * controller, whose absence marks a tray not yet attached.
 */
#include "shell/tray/shell_tray.h"

#include "app/tray/tray_controller.h"
#include "shell/tray/qt_tray.h"
#include "shell/tray/qt_tray_actions.h"

namespace zorlan::shell {

ShellTray::ShellTray() = default;
// Members go in reverse order, so the controller is destroyed before the actions and the tray it
// was given.
ShellTray::~ShellTray() = default;

void ShellTray::attach(app::App& app, core::Executor& runtime, WindowRegistry& windows,
                       ShellStartup& startup, ExitController& exit) {
  tray_ = std::make_unique<QtTray>();
  actions_ = std::make_unique<QtTrayActions>(app, main_thread_, windows, startup, exit);
  controller_ = std::make_unique<app::tray::TrayController>(app, *actions_, *tray_, runtime);
}

core::Status ShellTray::setup() {
  if (!controller_) {
    return core::err("the tray is not attached to the application");
  }
  return controller_->setup_tray();
}

void ShellTray::update_tray_labels() {
  if (controller_) {
    controller_->update_tray_labels();
  }
}

} // namespace zorlan::shell
