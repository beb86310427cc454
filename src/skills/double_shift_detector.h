#pragma once

// The double-Shift detector: a pair of Shift presses whose second release comes no later than
// 400 ms after the first press, with nothing typed and no other modifier changed in between.

#include <cstdint>
#include <variant>

namespace zorlan::skills {

struct ShiftPressed {
  bool right = false;
};
struct ShiftReleased {
  bool right = false;
};
struct KeyDown {};
struct ModifierChanged {};
struct Reset {};
using DoubleShiftInput = std::variant<ShiftPressed, ShiftReleased, KeyDown, ModifierChanged, Reset>;

// The key monitor's report as an input: kind 0 pressed, 1 released, 2 a key, 3 a modifier,
// anything else a reset. The repeat flag plays no part.
DoubleShiftInput double_shift_input(std::uint32_t kind, std::uint32_t side);

inline constexpr std::uint64_t kDoubleShiftWindowMs = 400;

enum class DoubleShiftPhase : std::uint8_t { Idle, Held, AwaitingSecond };

struct DoubleShiftDetector {
  DoubleShiftPhase phase = DoubleShiftPhase::Idle;
  bool second_press = false; // in Held: the held Shift is the pair's second press
  bool right_side = false;   // in Held: which Shift is held
  std::uint64_t first_press_ms = 0;
  std::uint64_t window_ms = kDoubleShiftWindowMs;

  // Applies one input at `now_ms`; true when it completes a pair. Touches nothing else.
  bool step(const DoubleShiftInput& input, std::uint64_t now_ms) noexcept;
};

} // namespace zorlan::skills
