#pragma once

// The window-event handler as the shell runs it: the desktop's events through Qt and the
// system bus, the pointer through the X server, the recovery's timers on the GUI thread, and
// the hooks of the subsystems beside the pet window.

#include "diagnostics/heartbeat_power_boundary.h"
#include "shell/qt_main_thread_timers.h"
#include "shell/qt_pointer.h"
#include "shell/qt_system_events.h"
#include "windows/app_window_event_hooks.h"
#include "windows/main_window_hooks.h"
#include "windows/window_events.h"

namespace zorlan::ask {
struct AskWindowState;
}

namespace zorlan::shell {

// On the GUI thread; lives until the windows go.
class ShellWindowEvents {
public:
  ShellWindowEvents(app::App& app, windows::PetWindowHooks& pet_hooks,
                    windows::SkillEventHooks skills, ask::AskWindowState& ask,
                    windows::MainWindowHooks& main_hooks,
                    std::function<void(std::string_view)> follow_system_state);
  void register_window_events() { events_.register_window_events(); }
  QtSystemEventSource& source() { return source_; }

private:
  QtSystemEventSource source_;
  QtPointer pointer_;
  windows::AppWindowEventHooks hooks_;
  diagnostics::RecorderPowerBoundary heartbeat_;
  windows::WindowEvents events_;
  // Declared last so that pending callbacks go before the handler they call.
  QtMainThreadTimers timers_;
};

} // namespace zorlan::shell
