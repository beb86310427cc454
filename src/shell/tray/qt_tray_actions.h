#pragma once

// The tray's actions bound to what this build has: the main window, the Ask window's state and
// close request, the pet's settings and the quit sequence.

#include "app/tray/tray_actions.h"
#include "core/main_thread.h"

namespace zorlan::app {
class App;
}

namespace zorlan::shell {

class ExitController;
class ShellStartup;
class WindowRegistry;

class QtTrayActions final : public app::tray::TrayActions {
public:
  QtTrayActions(app::App& app, core::MainThread& main_thread, WindowRegistry& windows,
                ShellStartup& startup, ExitController& exit);

  bool is_main_window_visible() override;
  core::Status hide_main_window() override;
  core::Status present_main_window() override;
  core::Result<app::tray::AskNativeState> ask_native_state() override;
  core::Status request_ask_window_close() override;
  bool assistant_tutorial_shortcut() override;
  core::Result<app::Settings> toggle_pet() override;
  core::Result<app::Settings> set_pet_scale(double scale) override;
  void request_exit(int code) override;

private:
  app::App& app_;
  core::MainThread& main_thread_;
  WindowRegistry& windows_;
  ShellStartup& startup_;
  ExitController& exit_;
};

} // namespace zorlan::shell
