/*
 * Carries out the tray's commands by forwarding them to the window, Ask, pet and exit code, adding
 * the state or hooks those calls need. Work that must run on the main thread goes through
 * main_thread_: call() where a result is needed, post() for the exit. The object keeps references
 * only, so everything given to the constructor must outlive it.
 */
#include "shell/tray/qt_tray_actions.h"

#include "app/app.h"
#include "ask/ask_close.h"
#include "ask/ask_native_state.h"
#include "shell/exit_controller.h"
#include "shell/shell_skills.h"
#include "shell/shell_startup.h"
#include "shell/window_registry.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_settings.h"
#include "windows/pet_visibility.h"

namespace zorlan::shell {
QtTrayActions::QtTrayActions(app::App& app, core::MainThread& main_thread, WindowRegistry& windows,
                             ShellStartup& startup, ExitController& exit)
    : app_(app), main_thread_(main_thread), windows_(windows), startup_(startup), exit_(exit) {}

bool QtTrayActions::is_main_window_visible() {
  return windows::is_main_window_visible(app_);
}

core::Status QtTrayActions::hide_main_window() {
  return windows::hide_main_window(app_);
}

core::Status QtTrayActions::present_main_window() {
  // The Status comes from inside the lambda, so presenting has finished when this returns.
  return main_thread_.call([this] { return startup_.present_main_window(); });
}

core::Result<app::tray::AskNativeState> QtTrayActions::ask_native_state() {
  return ask::ask_native_state(app_, app_.state());
}

core::Status QtTrayActions::request_ask_window_close() {
  return ask::request_ask_window_close(app_, startup_.ask_window_state());
}

bool QtTrayActions::assistant_tutorial_shortcut() {
  // The run machine works on the GUI thread.
  return main_thread_.call([this] { return startup_.skills().tutorial_shortcut(); });
}

core::Result<app::Settings> QtTrayActions::toggle_pet() {
  return windows::toggle_pet_inner(app_, app_.state(), startup_.pet_window_hooks());
}

core::Result<app::Settings> QtTrayActions::set_pet_scale(double scale) {
  return windows::set_pet_scale_inner(app_, app_.state(), startup_.pet_window_hooks(), scale);
}

void QtTrayActions::request_exit(int code) {
  // Nothing is handed back, and the lambda keeps `this`, so the object must still exist when the
  // posted task runs.
  main_thread_.post([this, code] { exit_.request_exit(code); });
}

} // namespace zorlan::shell
