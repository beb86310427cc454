#pragma once

// Turns key presses and releases, named by their keysym, into the key monitor's reports. Shared
// by the monitors of X11 and of our own windows; it sees keysyms only to classify them and
// keeps nothing but whether each Shift key is down.

#include <cstdint>
#include <optional>

namespace zorlan::platform {

enum class KeyClass : std::uint8_t { LeftShift, RightShift, Modifier, Other };

// Shift_L and Shift_R apart; Control, Alt, Meta, Super, Hyper, AltGr and the other ISO level
// keys, Mode_switch, Caps Lock, Shift Lock and Num Lock are modifiers.
KeyClass classify_keysym(std::uint32_t keysym);

struct KeyReport {
  std::uint32_t kind = 0;
  std::uint32_t side = 0;
  std::uint32_t flag = 0;
  friend bool operator==(const KeyReport&, const KeyReport&) = default;
};

class KeyReportTracker {
public:
  // The report for one key action, or none: a Shift key is reported only when its state
  // changes (a second release sent by a tool must not end a pair), other releases never.
  std::optional<KeyReport> report(KeyClass key, bool pressed, bool repeat);

private:
  bool left_down_ = false;
  bool right_down_ = false;
};

} // namespace zorlan::platform
