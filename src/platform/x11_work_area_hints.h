#pragma once

// Monitor work areas on an X11 desktop, from what its panels and window manager publish: the
// struts panels reserve along the root window's edges, and the window manager's own work-area
// hints. No X calls here: the shell reads the properties, this decides what they mean. All
// rectangles are in root-window coordinates, which are physical pixels.

#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorlan::platform {

// Space a window reserves along the root window's edges (_NET_WM_STRUT_PARTIAL): how deep each
// band reaches in from its edge of the root window, and which stretch of that edge it covers
// (first and last pixel, both included).
struct WindowStrut {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  std::uint32_t left_start_y = 0;
  std::uint32_t left_end_y = 0;
  std::uint32_t right_start_y = 0;
  std::uint32_t right_end_y = 0;
  std::uint32_t top_start_x = 0;
  std::uint32_t top_end_x = 0;
  std::uint32_t bottom_start_x = 0;
  std::uint32_t bottom_end_x = 0;
  friend bool operator==(const WindowStrut&, const WindowStrut&) = default;
};

// A window's strut from the 32-bit items of its properties (an absent property: no items): the
// twelve of _NET_WM_STRUT_PARTIAL when it has them, else the four of _NET_WM_STRUT, which cover
// whole edges. None when neither is usable or nothing is reserved.
std::optional<WindowStrut> window_strut(std::span<const std::uint32_t> partial,
                                        std::span<const std::uint32_t> full);

// _GTK_WORKAREAS_D<n>: x, y, width and height of each monitor's work area. A list whose length is
// not a multiple of four is refused whole; empty rectangles are dropped.
std::vector<PhysicalRect> monitor_work_area_list(std::span<const std::uint32_t> items);

// _NET_WORKAREA: one rectangle per desktop; that of `desktop`, none when the list is shorter.
std::optional<PhysicalRect> desktop_work_area(std::span<const std::uint32_t> items,
                                              std::uint32_t desktop);

// What the desktop says about the space left to ordinary windows.
struct X11WorkAreaHints {
  // The root window, from whose right and bottom edges struts are measured.
  PhysicalSize root;
  // The struts of the windows shown now.
  std::vector<WindowStrut> struts;
  // The window manager's work area per monitor on the current desktop, when it publishes them.
  std::vector<PhysicalRect> monitor_areas;
  // Its single work area of the current desktop, when it publishes one.
  std::optional<PhysicalRect> desktop_area;
  friend bool operator==(const X11WorkAreaHints&, const X11WorkAreaHints&) = default;
};

// The work area of each monitor, given by its bounds, in the same order:
// - a rectangle of `monitor_areas` that overlaps the monitor, cut to it (matched by overlap, as
//   toolkits do, not by its place in the list);
// - else the monitor less every strut band that overlaps it: a band starts at its edge of the
//   root window, so it reaches a monitor only where that monitor lies within its depth and
//   stretch; a band that would leave nothing of a monitor is ignored for that monitor;
// - with a single monitor, cut further to `desktop_area` (with several it spans them all and
//   says nothing about any one).
// Never empty where the monitor is not.
std::vector<PhysicalRect> x11_monitor_work_areas(std::span<const PhysicalRect> monitors,
                                                 const X11WorkAreaHints& hints);

} // namespace zorlan::platform
