/*
 * Sorts keysyms into classes and turns each key action into at most one report. The class from
 * classify_keysym is what KeyReportTracker::report expects, and its two Shift flags carry over
 * between calls.
 */
#include "platform/key_reports.h"

namespace zorlan::platform {
namespace {

// The X keysyms (X11/keysymdef.h) the classification needs.
constexpr std::uint32_t kShiftL = 0xffe1;
constexpr std::uint32_t kShiftR = 0xffe2;
constexpr std::uint32_t kHyperR = 0xffee; // Shift_L .. Hyper_R: Control, Caps, Meta, Alt, Super
constexpr std::uint32_t kIsoLock = 0xfe01;
constexpr std::uint32_t kIsoLevel5Lock = 0xfe13; // ISO_Lock .. here: AltGr and the level keys
constexpr std::uint32_t kModeSwitch = 0xff7e;
constexpr std::uint32_t kNumLock = 0xff7f;

constexpr std::uint32_t kShiftPressed = 0;
constexpr std::uint32_t kShiftReleased = 1;
constexpr std::uint32_t kKeyDown = 2;
constexpr std::uint32_t kModifierChanged = 3;

} // namespace

KeyClass classify_keysym(std::uint32_t keysym) {
  if (keysym == kShiftL) {
    return KeyClass::LeftShift;
  }
  if (keysym == kShiftR) {
    return KeyClass::RightShift;
  }
  // Both Shift keys have returned by now, so the first range starts just above Shift_R: 0xffe3
  // (Control_L) is a modifier. Mode_switch and Num_Lock lie outside both ranges.
  if ((keysym > kShiftR && keysym <= kHyperR) || (keysym >= kIsoLock && keysym <= kIsoLevel5Lock) ||
      keysym == kModeSwitch || keysym == kNumLock) {
    return KeyClass::Modifier;
  }
  return KeyClass::Other;
}

std::optional<KeyReport> KeyReportTracker::report(KeyClass key, bool pressed, bool repeat) {
  switch (key) {
  case KeyClass::LeftShift:
  case KeyClass::RightShift: {
    const bool right = key == KeyClass::RightShift;
    // A reference, so the assignment below updates the tracker's own flag.
    bool& down = right ? right_down_ : left_down_;
    // Also swallows the auto-repeat of a held Shift key.
    if (down == pressed) {
      return std::nullopt;
    }
    down = pressed;
    return KeyReport{pressed ? kShiftPressed : kShiftReleased, right ? 1U : 0U, 0};
  }
  case KeyClass::Modifier:
    // Presses and releases give the same report.
    return KeyReport{kModifierChanged, 0, 0};
  case KeyClass::Other:
    if (!pressed) {
      return std::nullopt;
    }
    return KeyReport{kKeyDown, 0, repeat ? 1U : 0U};
  }
  return std::nullopt;
}

} // namespace zorlan::platform
