#pragma once

// Where the reminder card window goes: the monitor that follows the user (the window they work
// in, else the pointer) or the one the card is on, and the card's top-right corner in that
// monitor's work area (or the fixed spot of a tutorial run's monitor). No window calls here.

#include "core/result.h"
#include "platform/frontmost_window.h"
#include "platform/geometry.h"

#include <optional>
#include <vector>

namespace zorlan::reminders {

inline constexpr double kCardWidth = 374;
inline constexpr double kCardMargin = 24;
inline constexpr double kTutorialCardRight = 30;
inline constexpr double kTutorialCardTop = 143;
inline constexpr double kMinCardHeight = 1;
inline constexpr double kMaxCardHeight = 398;
inline constexpr const char* kNoMonitorForCard = "no monitor available for reminder window";

struct ReminderPlacementInput {
  bool follow_user = false;
  std::vector<platform::Monitor> monitors; // in the desktop's order
  std::optional<platform::Monitor> main_monitor;
  std::optional<platform::Monitor> primary_monitor;
  std::optional<platform::Monitor> own_monitor; // the card window's
  platform::FrontmostWindowBounds frontmost;
  std::optional<platform::PhysicalPosition> cursor;
  // Set while a tutorial run is active: the card sits at its fixed spot there.
  std::optional<platform::Monitor> tutorial_monitor;
};

// v points in physical pixels at the monitor's scale (never below 1), half away from zero.
double card_pixels(double points, double scale_factor);

std::optional<platform::Monitor> choose_reminder_monitor(const ReminderPlacementInput& input);

// The window's top-left corner in physical pixels, or kNoMonitorForCard.
core::Result<platform::PhysicalPosition>
reminder_window_corner(const ReminderPlacementInput& input);

} // namespace zorlan::reminders
