#pragma once

// What the tray asks of the other subsystems: the main window, the Ask window, the assistant
// tutorial, the pet's settings and the way out. The shell binds the ones this build has.

#include "app/settings.h"
#include "core/result.h"

namespace zorlan::app::tray {

// The Ask window's state as its subsystem reports it.
struct AskNativeState {
  bool pet_ready = false;   // the pet window is visible and its renderer presented a frame
  bool ask_visible = false; // the window "ask" exists and is visible
};

class TrayActions {
public:
  virtual ~TrayActions() = default;

  // False when the window does not exist or its visibility cannot be read.
  virtual bool is_main_window_visible() = 0;
  // Both relabel the tray themselves.
  virtual core::Status hide_main_window() = 0;
  virtual core::Status present_main_window() = 0;

  virtual core::Result<AskNativeState> ask_native_state() = 0;
  virtual core::Status request_ask_window_close() = 0;
  // True while the assistant tutorial runs: it then takes the Ask shortcut itself.
  virtual bool assistant_tutorial_shortcut() = 0;

  // Both save the settings, tell the windows and relabel the tray; they answer the new record.
  virtual core::Result<Settings> toggle_pet() = 0;
  virtual core::Result<Settings> set_pet_scale(double scale) = 0;

  // Goes through the quit sequence.
  virtual void request_exit(int code) = 0;
};

} // namespace zorlan::app::tray
