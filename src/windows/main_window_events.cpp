/*
 * Turns window system events into work on the main window: re-zooming its page, scheduling
 * position saves, hiding it on close and retrying a pending tutorial close. setup_main_window
 * restores the saved place first, then creates the listener, then zooms once by hand. The zoom
 * state lives in the handler object, so that first zoom and the later event-driven ones work on
 * the same state.
 */
#include "windows/main_window_events.h"

#include "app/app.h"
#include "core/log.h"
#include "windows/main_window_geometry.h"
#include "windows/main_window_hooks.h"
#include "windows/main_window_placement.h"
#include "windows/main_window_presentation.h"

#include <type_traits>

namespace zorlan::windows {

MainWindowEvents::MainWindowEvents(const app::App& app, app::AppState& state,
                                   MainWindowHooks& hooks)
    : app_(app), state_(state), hooks_(hooks) {
  // Registered in the body, once every member is initialised. The callback holds a raw `this`,
  // which is why the class cannot be copied and the destructor has to unlisten.
  listener_ =
      app_.window_system().listen([this](const platform::WindowEvent& event) { handle(event); });
}

MainWindowEvents::~MainWindowEvents() {
  app_.window_system().unlisten(listener_);
}

void MainWindowEvents::handle(const platform::WindowEvent& event) {
  if (event.label != kMainWindowLabel) {
    return;
  }
  platform::WindowSystem& windows = app_.window_system();
  std::visit(
      [&](const auto& what) {
        using Event = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<Event, platform::WindowResized>) {
          // When the factor cannot be read, only the zoom is skipped; the save below is still
          // scheduled.
          if (auto factor = windows.scale_factor(kMainWindowLabel)) {
            update_main_window_zoom(windows, what.size.width, what.size.height, zoom_, *factor);
          }
          schedule_main_window_geometry(app_, state_, MainWindowGeometryKind::Save);
        } else if constexpr (std::is_same_v<Event, platform::WindowMoved>) {
          schedule_main_window_geometry(app_, state_, MainWindowGeometryKind::Save);
        } else if constexpr (std::is_same_v<Event, platform::WindowCloseRequested>) {
          // Closing only hides the main window.
          schedule_main_window_geometry(app_, state_, MainWindowGeometryKind::Save);
          (void)hide_main_window(app_);
        } else if constexpr (std::is_same_v<Event, platform::WindowFocusChanged>) {
          // Losing focus does nothing; only gaining it triggers the retry.
          if (what.focused) {
            hooks_.retry_pending_pet_skill_tutorial_geometry_close();
          }
        } else if constexpr (std::is_same_v<Event, platform::WindowScaleFactorChanged>) {
          // A new factor re-zooms the page; the place is not saved for it.
          if (windows.has_window(kMainWindowLabel)) {
            // Size and factor both come from the event, so nothing is queried that might still
            // report the old values.
            update_main_window_zoom(windows, what.size.width, what.size.height, zoom_,
                                    what.scale_factor);
          }
        }
      },
      event.what);
}

std::unique_ptr<MainWindowEvents> setup_main_window(const app::App& app, app::AppState& state,
                                                    MainWindowHooks& hooks) {
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kMainWindowLabel)) {
    return nullptr;
  }
  // A failed restore is only logged, so the window still gets its handler and its zoom.
  if (auto restored = restore_main_window_geometry(app, state); !restored) {
    core::log_error("main-window", "failed to restore geometry", restored.error());
  }
  auto events = std::make_unique<MainWindowEvents>(app, state, hooks);
  auto size = windows.inner_size(kMainWindowLabel);
  auto factor = windows.scale_factor(kMainWindowLabel);
  // If either read failed, the page waits for a later resize or scale event to be zoomed.
  if (size && factor) {
    update_main_window_zoom(windows, size->width, size->height, events->zoom(), *factor);
  }
  return events;
}

} // namespace zorlan::windows
