#pragma once

// Reads what an X11 desktop publishes about its work areas: the root window's hints and the
// struts of the windows on it. The requests of one reading go out together and their replies
// are collected afterwards, so a desktop with hundreds of windows costs a few round trips.

#include "platform/x11_work_area_hints.h"

#include <cstdint>
#include <span>
#include <vector>

struct xcb_connection_t;

namespace zorlan::shell {

struct X11WorkAreaAtoms {
  std::uint32_t client_list = 0;
  std::uint32_t current_desktop = 0;
  std::uint32_t desktop_work_area = 0;
  std::uint32_t supported = 0;
  std::uint32_t monitor_work_areas = 0;
  std::uint32_t strut = 0;
  std::uint32_t strut_partial = 0;
  std::uint32_t window_type = 0;
  std::uint32_t window_type_dock = 0;
};

X11WorkAreaAtoms intern_work_area_atoms(xcb_connection_t* connection);

struct X11WorkAreaReading {
  platform::X11WorkAreaHints hints;
  // The current desktop's _GTK_WORKAREAS_D<n>, whose changes matter until the desktop changes.
  std::uint32_t monitor_areas_atom = 0;
  // The windows whose struts may change the hints: docks and every window with a strut, shown
  // or not. Sorted.
  std::vector<std::uint32_t> strut_windows;
};

// Everything below one root window: the windows the window manager lists, and the root's own
// children (which holds panels that bypass the window manager, and every panel when none runs).
// Only windows shown now contribute their struts.
X11WorkAreaReading read_x11_work_areas(xcb_connection_t* connection, std::uint32_t root,
                                       const X11WorkAreaAtoms& atoms);

// Whether any of the windows is a dock or carries a strut.
bool any_strut_window(xcb_connection_t* connection, std::span<const std::uint32_t> windows,
                      const X11WorkAreaAtoms& atoms);

} // namespace zorlan::shell
