#pragma once

// The X server side of the Qt window system's tests, kept apart from Qt and GoogleTest
// because Xlib's macros clash with both.

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::test {

// Publishes a work area "x,y,width,height" on the root window the way a window manager with
// a desktop panel does. False when the text or the display is unusable.
bool publish_x11_work_area(const std::string& spec);

// The window's _NET_WM_DESKTOP hint, read through Qt's own display connection.
std::optional<std::uint64_t> x11_window_desktop(std::uint64_t window);

} // namespace zorlan::test
