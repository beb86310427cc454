#pragma once

// The double-Shift shortcut from the key monitor's reports to its decision: a recognised pair
// goes to the assistant tutorial first, and otherwise asks the main window to open Ask.

#include "core/clock.h"
#include "core/guarded.h"
#include "skills/double_shift_detector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace zorlan::app {
class App;
}

namespace zorlan::skills {

inline constexpr const char* kShortcutRequestedEvent = "ask://shortcut-requested";

class DoubleShift {
public:
  // `tutorial_shortcut` offers a recognised pair to the assistant tutorial: true when a run
  // took it.
  DoubleShift(core::Clock& clock, std::function<bool()> tutorial_shortcut);

  // Stores the application once; reports before it are dropped, later calls keep the first.
  void attach(app::App& app);

  // The key monitor's callback, on the main thread. Drops reports before attach() and while
  // the system is locked or asleep (a lock screen's keys must not summon Ask). A failure
  // inside is logged and the input dropped: it never reaches the monitor.
  void handle_event(std::uint32_t kind, std::uint32_t side, std::uint32_t flag) noexcept;

  // Runs the detector and, once its lock is released, decides on a recognised pair. A poisoned
  // detector drops the input.
  void observe(const DoubleShiftInput& input);

private:
  std::uint64_t now_ms();
  void decide();

  core::Clock& clock_;
  std::function<bool()> tutorial_shortcut_;
  std::atomic<app::App*> app_{nullptr};
  // Fixed by the first input; the detector's time is whole milliseconds since then.
  std::optional<core::MonotonicTime> origin_;
  core::Guarded<DoubleShiftDetector> detector_;
};

} // namespace zorlan::skills
