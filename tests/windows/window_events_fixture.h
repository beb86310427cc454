#pragma once

// A registered window-event handler over the pet window fixture: a desktop source whose main
// display can be switched off, a pointer whose button the test holds, hooks that record what
// the handler asked of the subsystems beside it, and the desktop's manual timers for both the
// back-off and the drag poll.

#include "pet_window_fixture.h"
#include "platform/system_events.h"
#include "support/fake_pointer.h"
#include "windows/window_event_hooks.h"
#include "windows/window_events.h"

#include <chrono>
#include <memory>
#include <vector>

namespace zorlan::test {

class FakeSystemEventSource final : public platform::SystemEventSource {
public:
  bool display_active = true;
  int starts = 0;
  platform::SystemEventCallbacks callbacks;

  void start(platform::SystemEventCallbacks given) override {
    ++starts;
    callbacks = std::move(given);
  }
  bool main_display_is_active() override { return display_active; }
};

class RecordingEventHooks final : public windows::WindowEventHooks,
                                  public windows::AppHeartbeatPowerBoundary {
public:
  int double_shift_resets = 0;
  int tutorial_interrupts = 0;
  std::vector<windows::WellnessLifecycleChange> wellness;
  std::vector<bool> heartbeat_boundaries; // true: will sleep
  int main_window_restores = 0;
  core::Result<bool> main_window_answer = true;
  int pending_main_window_restores = 0;
  int ask_reasserts = 0;

  void reset_double_shift_detector() override { ++double_shift_resets; }
  void interrupt_assistant_tutorial() override { ++tutorial_interrupts; }
  void update_wellness_system_state(windows::WellnessLifecycleChange change) override {
    wellness.push_back(change);
  }
  core::Result<bool> restore_main_window_after_display_change() override {
    ++main_window_restores;
    return main_window_answer;
  }
  void schedule_pending_main_window_geometry_restore() override { ++pending_main_window_restores; }
  void reassert_ask_window_after_display_recovery() override { ++ask_reasserts; }
  void record_app_heartbeat_power_boundary(bool will_sleep) override {
    heartbeat_boundaries.push_back(will_sleep);
  }
};

class WindowEventsFixture : public PetWindowFixture {
public:
  // The local-pet desktop of PetWindowFixture with the stage saved at (500, 388), where the
  // pet window at (500, 300) puts it at scale 1.
  app::AppState& manage_registered() {
    app::AppState& state = manage_with_local_pet();
    state.settings.lock().value()->pet_position = app::PetWindowPosition{500, 388};
    events_ = std::make_unique<windows::WindowEvents>(
        app(), state,
        windows::WindowEventServices{&hooks_, &event_hooks_, &event_hooks_, &source_, &pointer_,
                                     &desktop_.timers()});
    events_->register_window_events();
    return state;
  }

  // Moves time on: the timers fall due in order and what they put on the main thread runs.
  void advance(std::chrono::milliseconds by) {
    for (auto step = std::chrono::milliseconds(0); step < by; ++step) {
      desktop_.timers().advance(std::chrono::milliseconds(1));
      desktop_.manual_main_thread().run_pending();
    }
  }

  void send(platform::WindowEventCode code) {
    source_.callbacks.window_event(static_cast<std::uint32_t>(code));
  }

  std::vector<EmittedEvent> emitted(std::string_view name) const {
    std::vector<EmittedEvent> found;
    for (const EmittedEvent& event : emitter_.events()) {
      if (event.event == name) {
        found.push_back(event);
      }
    }
    return found;
  }

  app::WindowDisplayRecoveryState recovery_state() {
    return **app().state().display_recovery.lock();
  }

  FakeSystemEventSource source_;
  FakePointer pointer_;
  RecordingEventHooks event_hooks_;
  std::unique_ptr<windows::WindowEvents> events_;
};

} // namespace zorlan::test
