/*
 * Carries key reports from the monitor to a decision on the double-Shift shortcut. handle_event()
 * filters and converts a report, observe() steps the detector under its lock, and decide() runs
 * after the lock is released, so its callback and event may lead back here without a deadlock.
 * Nothing is emitted until attach() has stored an application.
 */
#include "skills/double_shift.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/log.h"

#include <chrono>
#include <exception>

namespace zorlan::skills {
namespace {

// An application without state yet, or a poisoned lock, counts as awake, so the input goes
// through.
bool system_locked_or_asleep(app::App& app) {
  app::AppState* state = app.try_state();
  if (state == nullptr) {
    return false;
  }
  auto lifecycle = state->wellness_system_state.lock();
  return lifecycle && (*lifecycle)->state() != app::SystemState::Active;
}

} // namespace

DoubleShift::DoubleShift(core::Clock& clock, std::function<bool()> tutorial_shortcut)
    : clock_(clock), tutorial_shortcut_(std::move(tutorial_shortcut)) {}

void DoubleShift::attach(app::App& app) {
  app::App* expected = nullptr;
  // The exchange succeeds only while the pointer is null.
  app_.compare_exchange_strong(expected, &app);
}

void DoubleShift::handle_event(std::uint32_t kind, std::uint32_t side,
                               std::uint32_t /*flag*/) noexcept {
  try {
    app::App* app = app_.load();
    if (app == nullptr || system_locked_or_asleep(*app)) {
      return;
    }
    observe(double_shift_input(kind, side));
  } catch (const std::exception& e) {
    core::log_error("skills", "double-Shift input dropped", e.what());
  } catch (...) {
    core::log_error("skills", "double-Shift input dropped", "unknown error");
  }
}

// Called under the detector's lock, which also guards `origin_`. The first input gives 0, and one
// 250 ms later gives 250.
std::uint64_t DoubleShift::now_ms() {
  const core::MonotonicTime now = clock_.monotonic();
  if (!origin_) {
    origin_ = now;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *origin_);
  return elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
}

void DoubleShift::observe(const DoubleShiftInput& input) {
  bool recognised = false;
  {
    auto detector = detector_.lock();
    if (!detector) {
      return;
    }
    recognised = (*detector)->step(input, now_ms());
  }
  if (recognised) {
    decide();
  }
}

void DoubleShift::decide() {
  if (tutorial_shortcut_ && tutorial_shortcut_()) {
    return;
  }
  if (app::App* app = app_.load()) {
    (void)app->events().emit_to("main", kShortcutRequestedEvent, "null");
  }
}

} // namespace zorlan::skills
