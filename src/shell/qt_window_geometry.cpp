// QtWindowSystem: where windows are, how large, and on which monitor.

#include "platform/coordinates.h"
#include "shell/qt_screen_geometry.h"
#include "shell/qt_window_calls.h"
#include "shell/x11_desktop.h"
#include "shell/x11_frontmost_window.h"
#include "shell/x11_work_areas.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorlan::shell {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalSize;

platform::Monitor monitor_of(const QScreen& screen) {
  // Qt's available geometry only where the panels' own reservations cannot be read.
  const platform::PhysicalRect work_area =
      x11_work_area(screen).value_or(physical_rect(screen.availableGeometry(), screen));
  return {screen.name().toStdString(), physical_bounds(screen), work_area,
          screen.devicePixelRatio()};
}

// Half-open on both axes, so neighbouring monitors never both claim a pixel: a rect at x 1920 that
// is 1280 wide holds 1920 to 3199, and 3200 belongs to the next one. The sums are made in 64 bits
// because an edge near the integer limit would overflow.
bool contains(const platform::PhysicalRect& rect, PhysicalPosition point) {
  return point.x >= rect.x && point.y >= rect.y &&
         std::int64_t{point.x} < std::int64_t{rect.x} + rect.width &&
         std::int64_t{point.y} < std::int64_t{rect.y} + rect.height;
}

// The screen whose pixels hold the point, else the window's own.
QScreen* screen_at(PhysicalPosition point, QWidget& window) {
  // The first match wins, so with mirrored screens the earlier one in Qt's list is used.
  for (QScreen* screen : QGuiApplication::screens()) {
    if (contains(physical_rect(screen->geometry(), *screen), point)) {
      return screen;
    }
  }
  // A point in a gap between monitors, or off the desktop, is still mapped, by the screen the
  // window is on now.
  return window.screen();
}

} // namespace

core::Result<PhysicalPosition> QtWindowSystem::outer_position(std::string_view label) {
  return on_window<core::Result<PhysicalPosition>>(
      label, [&](Entry& entry) -> core::Result<PhysicalPosition> {
        const QRect frame = entry.window->frameGeometry();
        // The ratio applies only to the distance from the screen's corner. On a screen at x 1920
        // with ratio 2, a frame at x 2020 is 100 units in, so its physical x is 1920 + 200 = 2120,
        // not 4040.
        return platform::scaled_to_physical(frame.x(), frame.y(),
                                            scaled_screen(*entry.window->screen()));
      });
}

// The same mapping as outer_position, but from geometry(), which leaves out the window manager's
// frame. The two answers differ by the frame's left and top borders.
core::Result<PhysicalPosition> QtWindowSystem::inner_position(std::string_view label) {
  return on_window<core::Result<PhysicalPosition>>(
      label, [&](Entry& entry) -> core::Result<PhysicalPosition> {
        const QRect content = entry.window->geometry();
        return platform::scaled_to_physical(content.x(), content.y(),
                                            scaled_screen(*entry.window->screen()));
      });
}

core::Result<PhysicalSize> QtWindowSystem::outer_size(std::string_view label) {
  return on_window<core::Result<PhysicalSize>>(
      label, [&](Entry& entry) -> core::Result<PhysicalSize> {
        // A size has no origin, so the ratio alone converts it and no screen mapping is needed.
        return physical_size(entry.window->frameGeometry().size(),
                             entry.window->devicePixelRatioF());
      });
}

core::Result<PhysicalSize> QtWindowSystem::inner_size(std::string_view label) {
  return on_window<core::Result<PhysicalSize>>(
      label, [&](Entry& entry) -> core::Result<PhysicalSize> {
        return physical_size(entry.window->size(), entry.window->devicePixelRatioF());
      });
}

core::Result<double> QtWindowSystem::scale_factor(std::string_view label) {
  return on_window<core::Result<double>>(label, [&](Entry& entry) -> core::Result<double> {
    return entry.window->devicePixelRatioF();
  });
}

core::Status QtWindowSystem::set_physical_position(std::string_view label,
                                                   PhysicalPosition position) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    QWidget& window = *entry.window;
    // The screen is picked by the target, not by where the window is: on a move from a monitor of
    // ratio 1 to one of ratio 2, only the destination's corner and ratio give the right place.
    const platform::LogicalPosition target =
        platform::physical_to_scaled(position, scaled_screen(*screen_at(position, window)));
    // Qt places windows in whole units, so some pixels cannot be hit: on a screen at 0 with ratio
    // 2, x 101 becomes 50.5, is rounded to 51 and lands on 102. move() sets the frame's corner,
    // which matches outer_position.
    window.move(static_cast<int>(std::lround(target.x)), static_cast<int>(std::lround(target.y)));
    // Qt keeps a hidden window's new place to the widget until it is shown, and then does not
    // always hand it on: the native window, where a window manager places the window from,
    // would keep the place it was made at. It is told now.
    if (!window.isVisible() && window.windowHandle() != nullptr) {
      window.windowHandle()->setFramePosition(window.pos());
    }
    return {};
  });
}

core::Status QtWindowSystem::set_logical_position(std::string_view label,
                                                  platform::LogicalPosition position) {
  // The factor is that of the screen the window is on now, even if the target lies on another.
  // This call and the next each look the window up for themselves, so it may move or go between
  // them.
  auto factor = scale_factor(label);
  if (!factor) {
    return core::err(factor.error());
  }
  return set_physical_position(label, {platform::physical_coordinate(position.x, *factor),
                                       platform::physical_coordinate(position.y, *factor)});
}

core::Status QtWindowSystem::set_size(std::string_view label, platform::LogicalSize size) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // Checked before rounding, since lround has no defined result for NaN or infinity. The test is
    // on the raw value: 0.6 is refused although it would round to 1.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1 ||
        size.height < 1 || size.width > QWIDGETSIZE_MAX || size.height > QWIDGETSIZE_MAX) {
      return core::err(fmt::format("invalid window size {}x{}", size.width, size.height));
    }
    entry.window->resize(static_cast<int>(std::lround(size.width)),
                         static_cast<int>(std::lround(size.height)));
    return {};
  });
}

core::Status QtWindowSystem::set_physical_size(std::string_view label, PhysicalSize size) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    const double ratio = entry.window->devicePixelRatioF();
    // Unlike set_size, a side that comes out as zero is raised to 1 rather than refused. At ratio
    // 2, 801 pixels become 400.5, then 401, so the window ends up 802 pixels wide.
    const double width = std::max(std::round(size.width / ratio), 1.0);
    const double height = std::max(std::round(size.height / ratio), 1.0);
    if (width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX) {
      return core::err(fmt::format("invalid window size {}x{}", size.width, size.height));
    }
    entry.window->resize(static_cast<int>(width), static_cast<int>(height));
    return {};
  });
}

core::Status QtWindowSystem::set_min_size(std::string_view label, platform::LogicalSize size) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // Zero is allowed here, unlike in set_size: it is Qt's own default and means no minimum.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 ||
        size.height < 0 || size.width > QWIDGETSIZE_MAX || size.height > QWIDGETSIZE_MAX) {
      return core::err(fmt::format("invalid minimum size {}x{}", size.width, size.height));
    }
    entry.window->setMinimumSize(static_cast<int>(std::lround(size.width)),
                                 static_cast<int>(std::lround(size.height)));
    return {};
  });
}

core::Result<bool> QtWindowSystem::start_system_move(std::string_view label) {
  return on_window<core::Result<bool>>(label, [&](Entry& entry) -> core::Result<bool> {
    QWindow* handle = entry.window->windowHandle();
    // A widget has no native window until it is first shown or otherwise created. That is an
    // error, whereas a move that could not be started is a plain false.
    if (handle == nullptr) {
      return core::err(fmt::format("window {} is not on the desktop", label));
    }
    // Qt asks the window manager only when it advertises the move (_NET_WM_MOVERESIZE).
    return handle->startSystemMove();
  });
}

core::Status QtWindowSystem::refresh_position(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    QWidget& window = *entry.window;
    if (!window.isVisible()) {
      return {};
    }
    // The X server's own answer for where the content is, in physical pixels; Qt's record of the
    // place can lag behind it. Without an answer Qt's record stays as it is.
    const auto origin = x11_content_origin(window);
    if (!origin) {
      return {};
    }
    const platform::LogicalPosition scaled =
        platform::physical_to_scaled(*origin, scaled_screen(*screen_at(*origin, window)));
    const QPoint content(static_cast<int>(std::lround(scaled.x)),
                         static_cast<int>(std::lround(scaled.y)));
    // geometry() leaves out the frame and pos() includes it, so their difference is the frame's
    // offset. With content at (104, 130) and pos() at (100, 100) it is (4, 30), and content found
    // at (204, 230) means a move to (200, 200).
    if (content != window.geometry().topLeft()) {
      // Moving the window where it already is changes nothing on screen and tells Qt, which
      // reports the move to our listeners at once.
      window.move(content - (window.geometry().topLeft() - window.pos()));
    }
    return {};
  });
}

platform::FrontmostWindowBounds QtWindowSystem::frontmost_window_bounds() {
  return x11_frontmost_window_bounds();
}

core::Result<std::vector<platform::Monitor>> QtWindowSystem::available_monitors() {
  // No window is involved, so this goes to the GUI thread directly instead of through on_window.
  return main_thread_.call([]() -> core::Result<std::vector<platform::Monitor>> {
    std::vector<platform::Monitor> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
      monitors.push_back(monitor_of(*screen));
    }
    return monitors;
  });
}

core::Result<std::optional<platform::Monitor>>
QtWindowSystem::current_monitor(std::string_view label) {
  return on_window<core::Result<std::optional<platform::Monitor>>>(
      label, [&](Entry& entry) -> core::Result<std::optional<platform::Monitor>> {
        const QScreen* screen = entry.window->screen();
        // A window without a screen gives an empty optional, not an error.
        return screen == nullptr ? std::nullopt : std::optional(monitor_of(*screen));
      });
}

core::Result<std::optional<platform::Monitor>> QtWindowSystem::primary_monitor() {
  return main_thread_.call([]() -> core::Result<std::optional<platform::Monitor>> {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? std::nullopt : std::optional(monitor_of(*screen));
  });
}

} // namespace zorlan::shell
