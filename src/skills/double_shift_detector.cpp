/*
 * Recognises a double Shift as a small state machine fed one input at a time. A press moves it to
 * Held, the matching release to AwaitingSecond, and a second press and release inside the window
 * complete the pair. An input that breaks the sequence returns it to Idle.
 */
#include "skills/double_shift_detector.h"

namespace zorlan::skills {

DoubleShiftInput double_shift_input(std::uint32_t kind, std::uint32_t side) {
  switch (kind) {
  case 0:
    return ShiftPressed{side != 0};
  case 1:
    return ShiftReleased{side != 0};
  case 2:
    return KeyDown{};
  case 3:
    return ModifierChanged{};
  default:
    return Reset{};
  }
}

bool DoubleShiftDetector::step(const DoubleShiftInput& input, std::uint64_t now_ms) noexcept {
  // A clock that went back counts as no time passed.
  const std::uint64_t elapsed = now_ms > first_press_ms ? now_ms - first_press_ms : 0;
  const bool within_window = elapsed <= window_ms;
  if (const auto* pressed = std::get_if<ShiftPressed>(&input)) {
    switch (phase) {
    case DoubleShiftPhase::Idle:
      phase = DoubleShiftPhase::Held;
      second_press = false;
      right_side = pressed->right;
      first_press_ms = now_ms;
      break;
    case DoubleShiftPhase::Held: // a second Shift went down while one is held
      phase = DoubleShiftPhase::Idle;
      break;
    case DoubleShiftPhase::AwaitingSecond:
      phase = DoubleShiftPhase::Held;
      right_side = pressed->right;
      second_press = within_window;
      // Too late to be a second press, so it becomes the first of a new pair: after a press at 0,
      // one at 500 restarts the window at 500.
      if (!within_window) {
        first_press_ms = now_ms;
      }
      break;
    }
    return false;
  }
  if (const auto* released = std::get_if<ShiftReleased>(&input)) {
    if (phase != DoubleShiftPhase::Held || released->right != right_side) {
      phase = DoubleShiftPhase::Idle;
      return false;
    }
    // Presses at 0 and 200 with the last release at 400 make a pair; a release at 401 does not.
    if (second_press && within_window) {
      phase = DoubleShiftPhase::Idle;
      return true;
    }
    phase = DoubleShiftPhase::AwaitingSecond;
    return false;
  }
  phase = DoubleShiftPhase::Idle;
  return false;
}

} // namespace zorlan::skills
