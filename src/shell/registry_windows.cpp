/*
 * Forwards the registry's added signal to the window system, label and view included.
 */
#include "shell/registry_windows.h"

#include "shell/qt_window_system.h"
#include "shell/web_window.h"
#include "shell/window_registry.h"

namespace zorlan::shell {

void attach_registry_windows(WindowRegistry& registry, QtWindowSystem& system) {
  // With system as the context object, Qt drops the connection when it is destroyed, so the
  // captured reference is not used after that.
  QObject::connect(&registry, &WindowRegistry::added, &system, [&system](WebWindow* window) {
    system.attach(window->label(), window, &window->view());
  });
}

} // namespace zorlan::shell
