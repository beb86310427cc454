#pragma once

// What every wellness and screensaver operation reaches: the application (and its state), the pet
// window's and the main window's hooks, and the timers of the main thread. Every operation runs
// on the main thread, and so do the timers' callbacks; the context is copied into them.

#include "core/timers.h"

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {
class PetWindowHooks;
class MainWindowHooks;
} // namespace zorlan::windows

namespace zorlan::wellness {

inline constexpr const char* kScreensaverLabel = "screensaver";

struct OverlayContext {
  const app::App& app;
  windows::PetWindowHooks& pet_hooks;
  windows::MainWindowHooks& main_hooks;
  core::Timers& timers; // callbacks on the main thread

  // Registered by start-up before any command or timer can run.
  app::AppState& state() const;
};

} // namespace zorlan::wellness
