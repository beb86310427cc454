#pragma once

// The rectangle of the window the user works in, which the reminder card's placement follows
// to its monitor. No window-system calls here: the shell reads the active window's facts, this
// decides whether it counts and where it is.

#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::platform {

// In logical points, in the desktop's global coordinates; all zero when not found.
struct FrontmostWindowBounds {
  bool found = false;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const FrontmostWindowBounds&, const FrontmostWindowBounds&) = default;
};

// Space the window manager's frame adds around a window, in physical pixels.
struct FrameExtents {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
};

// What the desktop tells of one top-level window.
struct TopLevelWindowFacts {
  bool viewable = true;
  PhysicalRect rect; // the client area in root coordinates (physical pixels)
  // The window's types by name, most wanted first ("normal", "dialog", "menu", "utility", ...).
  std::vector<std::string> types;
  bool hidden = false; // minimised or otherwise hidden by the window manager
  std::optional<std::uint32_t> opacity;
  std::optional<FrameExtents> frame;
  double scale_factor = 1; // the device pixel ratio of its screen
};

// Only an ordinary window counts: viewable, of positive size, a normal window or a dialog (or of
// no declared type), not hidden and not fully transparent. Docks, menus, tooltips, palettes and
// the desktop never do.
bool counts_as_frontmost(const TopLevelWindowFacts& window);

// The active window's rectangle, widened by its frame, in logical points; not found when there
// is no active window or it does not count.
FrontmostWindowBounds frontmost_window_bounds(const std::optional<TopLevelWindowFacts>& active);

} // namespace zorlan::platform
