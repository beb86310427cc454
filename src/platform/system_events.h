#pragma once

// What the desktop reports about the machine and its displays: sleep and wake, display
// changes, session locking, and the end of a pet drag, each as one small code delivered on the
// main thread.

#include <cstdint>
#include <functional>

namespace zorlan::platform {

// The codes the window-event handler receives. Codes above 7 may arrive from a newer source
// and are ignored.
enum class WindowEventCode : std::uint32_t {
  WillSleep = 0,
  DidWake = 1,
  PetDragEnded = 2,
  ScreenParametersChanged = 3,
  SessionLocked = 4,
  SessionUnlocked = 5,
  ScreensDidSleep = 6,
  ScreensDidWake = 7,
};

struct SystemEventCallbacks {
  // Every code, on the main thread, in the order the desktop reported them.
  std::function<void(std::uint32_t code)> window_event;
  // The primary button went up over one of the application's own windows.
  std::function<void()> primary_button_released;
};

class SystemEventSource {
public:
  virtual ~SystemEventSource() = default;
  // Installs the observers once; a second call keeps the first callbacks. Sources the desktop
  // lacks report nothing.
  virtual void start(SystemEventCallbacks callbacks) = 0;
  // The main display is on and not asleep. Callable from any thread.
  virtual bool main_display_is_active() = 0;
};

} // namespace zorlan::platform
