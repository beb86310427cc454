/*
 * Turns numeric desktop event codes into calls on the display recovery, the hooks and the
 * heartbeat. Registration claims a process-wide cell, records the monitor topology and then starts
 * the event source, whose callbacks lead to handle_window_event and the drag monitor. Sleep, wake
 * and screen changes go on to recovery_, while the end of a pet drag comes back from the monitor
 * as an ordinary code. Codes are dropped until registration has succeeded.
 */
#include "windows/window_events.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/executor.h"
#include "core/log.h"
#include "platform/pointer.h"
#include "platform/system_events.h"
#include "windows/window_event_hooks.h"
#include "windows/work_areas.h"

#include <atomic>

namespace zorlan::windows {
namespace {

using platform::WindowEventCode;

// The commands reach the handler only through this cell: it is set by the first registration
// and cleared when that handler goes away.
std::atomic<WindowEvents*> g_registered{nullptr};

constexpr std::uint32_t code_of(WindowEventCode code) {
  return static_cast<std::uint32_t>(code);
}

} // namespace

WindowEvents* registered_window_events() {
  return g_registered.load();
}

// All service pointers except heartbeat and pointer-only queries aside are dereferenced here, so
// they must be set before construction. The monitor's callback feeds PetDragEnded into
// handle_window_event, so a drag's end is dropped before registration like any other code.
WindowEvents::WindowEvents(const app::App& app, app::AppState& state, WindowEventServices services)
    : app_(app), state_(state), services_(services),
      recovery_(app, state, *services.pet_hooks, *services.hooks, *services.source,
                *services.timers),
      drag_monitor_(app.window_system(), *services.pointer,
                    [this] { handle_window_event(code_of(WindowEventCode::PetDragEnded)); }) {}

// Clears the cell only if it still holds this object, so destroying an instance that never won the
// registration leaves the registered one reachable.
WindowEvents::~WindowEvents() {
  WindowEvents* self = this;
  g_registered.compare_exchange_strong(self, nullptr);
}

void WindowEvents::register_window_events() {
  WindowEvents* expected = nullptr;
  // The exchange succeeds only while the cell is null. A second instance therefore returns with
  // registered_ still false and never starts its source.
  if (registered_ || !g_registered.compare_exchange_strong(expected, this)) {
    return;
  }
  // Set before the source starts, because handle_window_event drops codes while this is false.
  registered_ = true;
  // A failed reading is only logged: the source still starts, and a later screen change reads the
  // monitors again.
  if (auto topology = refresh_monitor_topology(app_, state_); !topology) {
    core::log_error("window-recovery", "failed to capture initial display topology",
                    topology.error());
  }
  services_.source->start(
      platform::SystemEventCallbacks{[this](std::uint32_t code) { handle_window_event(code); },
                                     [this] { drag_monitor_.primary_button_released(); }});
}

void WindowEvents::handle_window_event(std::uint32_t code) {
  if (!registered_) {
    return;
  }
  // The heartbeat hears of the boundary before the sleep or wake work starts, with true for
  // WillSleep and false for DidWake. The two screen-only codes do not reach it.
  if (code == code_of(WindowEventCode::WillSleep) || code == code_of(WindowEventCode::DidWake)) {
    services_.heartbeat->record_app_heartbeat_power_boundary(code ==
                                                             code_of(WindowEventCode::WillSleep));
  }
  // ScreensDidWake is the highest code accepted; larger ones stop here, before the cast to the
  // enum.
  if (code > code_of(WindowEventCode::ScreensDidWake)) {
    return;
  }
  switch (static_cast<WindowEventCode>(code)) {
  case WindowEventCode::WillSleep:
  case WindowEventCode::ScreensDidSleep:
    on_sleep();
    break;
  case WindowEventCode::DidWake:
  case WindowEventCode::ScreensDidWake:
    on_wake();
    break;
  case WindowEventCode::PetDragEnded:
    // Storing the place the pet was dragged to writes the settings file: off the main thread.
    app_.blocking_pool().post([&app = app_, &state = state_, &hooks = *services_.pet_hooks] {
      // Works on references to the app, state and hooks and not on this handler, so those three
      // must still exist when the pool runs it.
      end_pet_window_drag(app, state, hooks);
    });
    break;
  case WindowEventCode::ScreenParametersChanged:
    on_screen_parameters_changed();
    break;
  case WindowEventCode::SessionLocked:
    // Locking resets the same two hooks as sleep but begins no display transition.
    services_.hooks->reset_double_shift_detector();
    services_.hooks->interrupt_assistant_tutorial();
    services_.hooks->update_wellness_system_state(WellnessLifecycleChange::Locked);
    break;
  case WindowEventCode::SessionUnlocked:
    services_.hooks->update_wellness_system_state(WellnessLifecycleChange::Unlocked);
    break;
  }
}

void WindowEvents::on_sleep() {
  services_.hooks->reset_double_shift_detector();
  services_.hooks->interrupt_assistant_tutorial();
  // Without a generation no transition was begun here, so no failsafe is scheduled; otherwise the
  // failsafe is tied to the generation just returned.
  if (const auto generation =
          recovery_.begin_window_display_transition(WindowDisplayTransitionKind::Sleep)) {
    recovery_.schedule_window_display_recovery_failsafe(*generation);
  }
}

void WindowEvents::on_wake() {
  if (services_.source->main_display_is_active()) {
    (void)refresh_monitor_topology(app_, state_);
    // Scheduled whether or not the monitors changed, which is why the refresh result above is
    // dropped.
    recovery_.schedule_window_display_recovery(WindowDisplayTransitionKind::Wake);
    return;
  }
  // Woke without its display: the wake stays pending for a later display change or the
  // failsafe to act on.
  if (auto emitted = app_.events().emit_all(
          kPlaybackPowerEvent, R"({"displayActive":false,"signal":"dark-wake-ignored"})");
      !emitted) {
    core::log_error("pet-playback", "failed to emit power event", emitted.error());
  }
}

// With the display off and a wake pending, the change is ignored. With the same monitors and no
// wake pending, there is nothing to recover. Otherwise recovery is scheduled, and a failed reading
// counts as a change. For example, a monitor plugged in while awake gives changed = true and
// wake_pending = false, so the kind is Topology.
void WindowEvents::on_screen_parameters_changed() {
  const bool display_active = services_.source->main_display_is_active();
  bool wake_pending = true; // a poisoned lock counts as a pending wake
  // The guard ends with this block, so the lock is free again before recovery is scheduled below.
  if (auto recovery = state_.display_recovery.lock()) {
    wake_pending = (*recovery)->wake_pending;
  }
  if (!display_active && wake_pending) {
    return; // the change belongs to a display that is still asleep
  }
  auto changed = refresh_monitor_topology(app_, state_);
  if (!changed) {
    core::log_error("window-recovery", "failed to inspect display topology", changed.error());
  } else if (!*changed && !wake_pending) {
    return;
  }
  recovery_.schedule_window_display_recovery(wake_pending ? WindowDisplayTransitionKind::Wake
                                                          : WindowDisplayTransitionKind::Topology);
}

core::Status WindowEvents::begin_pet_window_drag() {
  // The windows:: prefix picks the free function; the bare name would find this method. The
  // monitor begins only after the state has accepted the drag, so a refused drag is not watched
  // for an end.
  if (auto entered = windows::begin_pet_window_drag(state_); !entered) {
    return entered;
  }
  drag_monitor_.begin();
  return {};
}

bool WindowEvents::primary_mouse_button_pressed() {
  return services_.pointer->primary_button_pressed();
}

core::Result<double> WindowEvents::double_click_interval_ms() {
  return windows::double_click_interval_ms(*services_.pointer);
}

int WindowEvents::drag_start_distance() {
  return services_.pointer->drag_start_distance();
}

} // namespace zorlan::windows
