#pragma once

// Display transitions and the recovery after them. A transition (sleep, wake, a changed
// display arrangement) freezes the saved pet position, marks a recovery active (pet window
// changes wait and no position is stored meanwhile) and abandons a drag. A recovery task then
// puts the pet and the main window back on a fixed back-off, ends the recovery, runs the
// waiting pet window work and tells the pages. Generations cancel superseded tasks.

#include "app/settings.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::core {
class Timers;
} // namespace zorlan::core

namespace zorlan::platform {
class SystemEventSource;
} // namespace zorlan::platform

namespace zorlan::windows {

class PetWindowHooks;
class WindowEventHooks;

enum class WindowDisplayTransitionKind : std::uint8_t { Topology = 0, Sleep = 1, Wake = 2 };

inline constexpr std::array<std::chrono::milliseconds, 7> kDisplayRecoveryDelays{
    std::chrono::milliseconds(100),  std::chrono::milliseconds(200),
    std::chrono::milliseconds(350),  std::chrono::milliseconds(600),
    std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
    std::chrono::milliseconds(4000)};
inline constexpr std::chrono::milliseconds kDisplayRecoverySettle{600};
inline constexpr std::chrono::milliseconds kWakeFailsafePeriod{15000};

inline constexpr const char* kRecoveryCompletedEvent = "pet-display://recovery-completed";

// True while the recovery of `generation` is active and no newer transition happened; false
// also when the recovery-state lock is poisoned.
bool window_display_recovery_is_current(app::AppState& state, std::uint64_t generation);
// The active flag; true when the recovery-state lock is poisoned.
bool display_recovery_is_active(app::AppState& state);

class DisplayRecovery {
public:
  // Every reference must outlive the timers' pending callbacks.
  DisplayRecovery(const app::App& app, app::AppState& state, PetWindowHooks& pet_hooks,
                  WindowEventHooks& hooks, platform::SystemEventSource& source,
                  core::Timers& timers)
      : app_(app), state_(state), pet_hooks_(pet_hooks), hooks_(hooks), source_(source),
        timers_(timers) {}

  // The new generation, or none when one of the locks is poisoned.
  std::optional<std::uint64_t> begin_window_display_transition(WindowDisplayTransitionKind kind);
  // A transition of `kind` and a recovery task for its generation.
  void schedule_window_display_recovery(WindowDisplayTransitionKind kind);
  // Every 15 seconds while the sleep's generation is current: once the main display is active,
  // starts the wake recovery that no wake notification started.
  void schedule_window_display_recovery_failsafe(std::uint64_t generation);
  // Ends the recovery of `generation` unless a newer transition or a pending wake keeps it.
  void finish_window_display_recovery(std::uint64_t generation, bool retries_exhausted);

private:
  void schedule_attempt(std::uint64_t generation, std::size_t attempt,
                        std::optional<app::PetWindowPosition> frozen);
  void run_attempt(std::uint64_t generation, std::size_t attempt,
                   const std::optional<app::PetWindowPosition>& frozen);
  void schedule_finish(std::uint64_t generation, bool retries_exhausted);
  void finish_on_main_thread(std::uint64_t generation);

  const app::App& app_;
  app::AppState& state_;
  PetWindowHooks& pet_hooks_;
  WindowEventHooks& hooks_;
  platform::SystemEventSource& source_;
  core::Timers& timers_;
  // Work handed to the blocking pool comes back to this object only while it lives.
  std::shared_ptr<int> lifeline_ = std::make_shared<int>(0);
};

} // namespace zorlan::windows
