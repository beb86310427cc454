#pragma once

// The assistant tutorial's state machine: the run's transitions and what entering a step does
// (taking over the desktop, publishing, arming the step timers, ending the run), and the entry
// points the rest of the application asks: is a run active, on which screen, take this double
// Shift, cancel it. All on the main thread; the runtime lock is never held across an emit, a
// window call or a file write.

#include "core/result.h"
#include "core/timers.h"
#include "platform/geometry.h"
#include "skills/assistant_tutorial/runtime.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {
class PetWindowHooks;
}

namespace zorlan::skills::assistant_tutorial {

class ReminderHooks;

inline constexpr const char* kTutorialWindow = "assistant-tutorial";
inline constexpr const char* kStateEvent = "assistant-tutorial://state";
inline constexpr const char* kAnalyticsEvent = "superpower://analytics";
inline constexpr const char* kTutorialWindowMissing = "Tutorial window missing";

inline constexpr std::chrono::milliseconds kThinkingDelay{2000};
inline constexpr std::chrono::milliseconds kAnswerDelay{1000};
inline constexpr std::chrono::milliseconds kReturningDelay{1350};

// Everything must outlive the machine; the timers' callbacks refer to it. The application's
// state is read only once a run exists, so the machine can be built before it.
struct RunServices {
  app::App& app;
  Runtime& runtime;
  core::Timers& timers;
  windows::PetWindowHooks& pet_hooks;
  ReminderHooks& reminders;
};

class RunMachine {
public:
  explicit RunMachine(RunServices services) : s_(services) {}

  Runtime& runtime() { return s_.runtime; }

  // Applies one action: true when a transition was applied, false when it was ignored.
  core::Result<bool> advance_impl(std::string_view run_id, Step expected, Action action,
                                  std::optional<std::uint64_t> revision = std::nullopt);

  // A copy of the run's snapshot; none without a run or on a poisoned lock.
  std::optional<Snapshot> snapshot();
  // True while a run exists, and on a poisoned lock.
  bool active();
  // The run's screen; none without a run or on a poisoned lock.
  std::optional<platform::Monitor> monitor();
  // Ends a run as interrupted; nothing without one.
  void interrupt();
  // Offers a double Shift: true whenever a run exists (the caller must not open Ask); in
  // "summon" the run moves on.
  bool shortcut();
  // "assistant-tutorial://state" to the tutorial window, then "main", then "reminder".
  core::Status publish(const Snapshot& snapshot);
  // Arms the run's step timer; it fires `action` on the main thread into the revision it
  // was armed at.
  void schedule(const Snapshot& snapshot, std::chrono::milliseconds delay, Action action);

private:
  core::Result<bool> enter(const Snapshot& next);
  core::Result<bool> take_over_desktop(const Snapshot& next);
  core::Result<bool> publish_or_cancel(const Snapshot& next);
  core::Result<bool> end_run(const Snapshot& next);
  core::Result<bool> restore_complete(const Snapshot& next, std::string error);
  core::Result<bool> cancel_with(std::string error);
  void emit_analytics(std::string_view event, std::string_view properties_json);
  void write_ended_progress(const Snapshot& ended);
  app::AppState& state();

  RunServices s_;
};

} // namespace zorlan::skills::assistant_tutorial
