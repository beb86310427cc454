#pragma once

// The main window's start-up set-up and its window events: moves, resizes and closes schedule
// a position save, size and scale changes re-zoom the page, and closing only hides the window.

#include "platform/window_system.h"
#include "windows/main_window_zoom.h"

#include <memory>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class MainWindowHooks;

class MainWindowEvents {
public:
  // Starts listening to the window system; `app`, `state` and `hooks` must outlive this.
  MainWindowEvents(const app::App& app, app::AppState& state, MainWindowHooks& hooks);
  ~MainWindowEvents();
  MainWindowEvents(const MainWindowEvents&) = delete;
  MainWindowEvents& operator=(const MainWindowEvents&) = delete;

  MainWindowZoomState& zoom() { return zoom_; }
  // On the main thread; events of other windows are ignored.
  void handle(const platform::WindowEvent& event);

private:
  const app::App& app_;
  app::AppState& state_;
  MainWindowHooks& hooks_;
  MainWindowZoomState zoom_;
  platform::WindowEventListenerId listener_ = 0;
};

// Once at start-up, before the main window is first presented: restores its saved place, zooms
// its page for its size and starts handling its events. Never fails; answers null when there
// is no main window. The caller keeps the handler as long as the window lives.
std::unique_ptr<MainWindowEvents> setup_main_window(const app::App& app, app::AppState& state,
                                                    MainWindowHooks& hooks);

} // namespace zorlan::windows
