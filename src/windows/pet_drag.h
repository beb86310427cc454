#pragma once

// Dragging the pet window. The drag holds the window from its begin until the primary button
// is released, it is cancelled, or a display transition abandons it. The pet is a panel that
// never takes focus, so the release may happen over another program: a mouse-up over our own
// windows and a 16-millisecond poll of the desktop's button both end the drag, and exactly one
// end is delivered per drag.

#include "core/result.h"
#include "platform/geometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::platform {
class Pointer;
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::windows {

class PetWindowHooks;

inline constexpr std::chrono::milliseconds kPetDragButtonPoll{16};
inline constexpr const char* kDoubleClickIntervalUnavailable =
    "System double-click interval is unavailable";

// Watches for the end of a drag. Its state is touched only on the main thread.
class PetDragMonitor {
public:
  // `drag_ended` runs on the main thread once per monitored drag.
  PetDragMonitor(platform::WindowSystem& windows, platform::Pointer& pointer,
                 std::function<void()> drag_ended)
      : windows_(windows), pointer_(pointer), drag_ended_(std::move(drag_ended)) {}

  // From any thread: starts monitoring on the main thread. A button already up ends the drag
  // at once.
  void begin();
  // The primary button went up over one of our windows (main thread).
  void primary_button_released();
  bool monitoring() const { return monitoring_; }

private:
  void begin_on_main_thread();
  void schedule_poll(std::uint64_t generation);
  void poll(std::uint64_t generation);
  void end();

  platform::WindowSystem& windows_;
  platform::Pointer& pointer_;
  std::function<void()> drag_ended_;
  bool monitoring_ = false;
  // A poll carries the generation it was started with and stops when it no longer matches.
  std::uint64_t generation_ = 0;
};

// Enters the drag: fails while a display recovery is active or someone else holds the pet
// window. Only on success may the caller start the monitor.
core::Status begin_pet_window_drag(app::AppState& state);

// Leaves a drag without storing anything; true also when no drag was in progress. The monitor
// keeps running and its later end finds nothing to end.
core::Result<bool> cancel_pet_window_drag(app::AppState& state);

// The end of a drag (main thread): stores where the stage ended up as the pet position and
// runs the pet window work that waited for the drag.
void end_pet_window_drag(const app::App& app, app::AppState& state, PetWindowHooks& hooks);

// The stage's top-left for the pet window where it is now, with the layout at the settings'
// scale (also while the tutorial shapes the window); none when the window, its position or
// factor, or the settings cannot be read.
std::optional<platform::PhysicalPosition> pet_stage_position_from_window(const app::App& app,
                                                                         app::AppState& state);

// The desktop's interval when it is finite and positive.
core::Result<double> double_click_interval_ms(platform::Pointer& pointer);

} // namespace zorlan::windows
