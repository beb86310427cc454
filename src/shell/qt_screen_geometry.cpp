/*
 * Hands a screen's origin and pixel ratio to the platform's coordinate functions, so rectangles
 * are mapped relative to their screen while bare sizes need only the ratio.
 */
#include "shell/qt_screen_geometry.h"

#include <QRect>
#include <QScreen>
#include <QSize>

namespace zorlan::shell {

platform::ScaledScreen scaled_screen(const QScreen& screen) {
  const QRect geometry = screen.geometry();
  // With the left edge at 1920 and ratio 2, a Qt x of 2020 stands for device pixel 1920 + 100 * 2
  // = 2120.
  return {geometry.x(), geometry.y(), screen.devicePixelRatio()};
}

platform::PhysicalRect physical_rect(const QRect& rect, const QScreen& screen) {
  return platform::scaled_rect_to_physical(rect.x(), rect.y(), rect.width(), rect.height(),
                                           scaled_screen(screen));
}

platform::PhysicalRect physical_bounds(const QScreen& screen) {
  return physical_rect(screen.geometry(), screen);
}

platform::PhysicalSize physical_size(const QSize& size, double ratio) {
  return {platform::physical_length(size.width(), ratio),
          platform::physical_length(size.height(), ratio)};
}

} // namespace zorlan::shell
