#pragma once

#include "core/result.h"

#include <QRect>
#include <vector>

class QWidget;

namespace zorlan::shell {

// Which part of a top-level window takes the pointer; the rest lets every pointer event through
// to whatever lies below. Rectangles are in the window's device pixels from its top-left.
struct X11InputRegion {
  enum class Kind { whole, none, rectangles };
  Kind kind = Kind::whole;
  std::vector<QRect> rects;

  static X11InputRegion whole() { return {}; }
  static X11InputRegion none() { return {Kind::none, {}}; }
  // No rectangles is no region at all.
  static X11InputRegion of(std::vector<QRect> rects) {
    return rects.empty() ? none() : X11InputRegion{Kind::rectangles, std::move(rects)};
  }
  friend bool operator==(const X11InputRegion&, const X11InputRegion&) = default;
};

// Sets the window's X11 input shape. Unlike Qt's WindowTransparentForInput flag this never hides
// or re-maps the window. A window manager's frame around the window gets the same shape, so
// that the frame does not take the clicks the window lets through. The choice is kept with the
// widget and applied again whenever its native window is (re)created or shown, so it may be
// made before the window is first shown. Without X11 only whole and none exist (through Qt's
// flag); rectangles count as whole there. On the GUI thread.
core::Status set_x11_input_region(QWidget& window, const X11InputRegion& region);

// None or whole.
core::Status set_x11_input_passthrough(QWidget& window, bool passthrough);

// Whether the widget was asked to let every pointer event through.
bool x11_input_passthrough(const QWidget& window);

} // namespace zorlan::shell
