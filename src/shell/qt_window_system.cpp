#include "shell/qt_window_system.h"

#include "core/log.h"
#include "platform/coordinates.h"
#include "shell/drawn_pointer_shape.h"
#include "shell/qt_screen_geometry.h"
#include "shell/x11_desktop.h"
#include "shell/x11_frontmost_window.h"
#include "shell/x11_input_shape.h"
#include "shell/x11_work_areas.h"
#include "shell/x11_workspaces.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <mutex>

namespace zorlan::shell {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalSize;

// Qt's own zoom range for web views.
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5.0;

platform::Monitor monitor_of(const QScreen& screen) {
  // Qt's available geometry only where the panels' own reservations cannot be read.
  const platform::PhysicalRect work_area =
      x11_work_area(screen).value_or(physical_rect(screen.availableGeometry(), screen));
  return {screen.name().toStdString(), physical_bounds(screen), work_area,
          screen.devicePixelRatio()};
}

PhysicalSize physical_size(const QSize& size, double ratio) {
  return {platform::physical_length(size.width(), ratio),
          platform::physical_length(size.height(), ratio)};
}

bool contains(const platform::PhysicalRect& rect, PhysicalPosition point) {
  return point.x >= rect.x && point.y >= rect.y &&
         std::int64_t{point.x} < std::int64_t{rect.x} + rect.width &&
         std::int64_t{point.y} < std::int64_t{rect.y} + rect.height;
}

// The screen whose pixels hold the point, else the window's own.
QScreen* screen_at(PhysicalPosition point, QWidget& window) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (contains(physical_rect(screen->geometry(), *screen), point)) {
      return screen;
    }
  }
  return window.screen();
}

std::string missing(std::string_view label) {
  return fmt::format("window not found: {}", label);
}

} // namespace

// Runs `fn` on the main thread with the window labelled `label`; without one, the answer is the
// missing-window error.
template <class R, class Fn> R QtWindowSystem::on_window(std::string_view label, Fn fn) {
  return main_thread_.call([&]() -> R {
    Entry* entry = find(label);
    if (entry == nullptr) {
      return core::err(missing(label));
    }
    return fn(*entry);
  });
}

namespace {

// Changing a window flag hides the window; it comes back as it was.
void set_flag(QWidget& window, Qt::WindowType flag, bool on) {
  if (window.windowFlags().testFlag(flag) == on) {
    return;
  }
  const bool visible = window.isVisible();
  window.setWindowFlag(flag, on);
  if (visible) {
    window.show();
  }
}

} // namespace

QtWindowSystem::QtWindowSystem() = default;

QtWindowSystem::~QtWindowSystem() = default;

void QtWindowSystem::attach(const QString& label, QWidget* window, QWebEngineView* view) {
  const std::string key = label.toStdString();
  windows_[key] = Entry{key, window, view, window->devicePixelRatioF(), false, std::nullopt, {}};
  window->installEventFilter(this);
  connect(window, &QObject::destroyed, this, [this, key](QObject* gone) {
    // A widget announces its end before its guards clear; a newer window under the same label
    // keeps its entry.
    auto found = windows_.find(key);
    if (found != windows_.end() &&
        (found->second.window.isNull() || found->second.window.data() == gone)) {
      windows_.erase(found);
      deliver({key, platform::WindowDestroyed{}});
    }
  });
  if (view != nullptr) {
    connect(view, &QWebEngineView::loadStarted, this, [this, key] {
      deliver({key, platform::WindowPageLoadStarted{}});
    });
    connect(view, &QWebEngineView::renderProcessTerminated, this, [this, key] {
      deliver({key, platform::WindowRendererEnded{}});
    });
  }
}

QWidget* QtWindowSystem::window_of(std::string_view label) {
  Entry* entry = find(label);
  return entry == nullptr ? nullptr : entry->window.data();
}

QtWindowSystem::Entry* QtWindowSystem::find(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() || found->second.window.isNull() ? nullptr : &found->second;
}

QtWindowSystem::Entry* QtWindowSystem::find(const QObject* window) {
  for (auto& [label, entry] : windows_) {
    if (entry.window.data() == window) {
      return &entry;
    }
  }
  return nullptr;
}

void QtWindowSystem::deliver(const platform::WindowEvent& event) {
  // A listener may stop listening while it is called.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) {
    listener(event);
  }
}

void QtWindowSystem::check_ratio(Entry& entry) {
  const double ratio = entry.window->devicePixelRatioF();
  if (ratio == entry.last_ratio) {
    return;
  }
  entry.last_ratio = ratio;
  deliver({entry.label,
           platform::WindowScaleFactorChanged{ratio, physical_size(entry.window->size(), ratio)}});
}

bool QtWindowSystem::eventFilter(QObject* watched, QEvent* event) {
  Entry* entry = find(watched);
  if (entry == nullptr || !entry->window->isWindow()) {
    return QObject::eventFilter(watched, event);
  }
  QWidget& window = *entry->window;
  switch (event->type()) {
  case QEvent::Move:
    check_ratio(*entry);
    deliver({entry->label, platform::WindowMoved{platform::scaled_to_physical(
                               window.frameGeometry().x(), window.frameGeometry().y(),
                               scaled_screen(*window.screen()))}});
    break;
  case QEvent::Resize:
    check_ratio(*entry);
    deliver({entry->label,
             platform::WindowResized{physical_size(window.size(), window.devicePixelRatioF())}});
    break;
  case QEvent::Show:
  case QEvent::ScreenChangeInternal:
    check_ratio(*entry);
    break;
  case QEvent::Close: {
    const bool refused = entry->close_refused;
    // A listener may drop the window; the decision was taken before.
    deliver({entry->label, platform::WindowCloseRequested{}});
    if (refused) {
      event->ignore();
      return true;
    }
    break;
  }
  case QEvent::WindowActivate:
  case QEvent::WindowDeactivate:
    deliver({entry->label, platform::WindowFocusChanged{event->type() == QEvent::WindowActivate}});
    break;
  default:
    break;
  }
  return QObject::eventFilter(watched, event);
}

bool QtWindowSystem::has_window(std::string_view label) {
  return main_thread_.call([&] { return find(label) != nullptr; });
}

core::Result<PhysicalPosition> QtWindowSystem::outer_position(std::string_view label) {
  return on_window<core::Result<PhysicalPosition>>(
      label, [&](Entry& entry) -> core::Result<PhysicalPosition> {
        const QRect frame = entry.window->frameGeometry();
        return platform::scaled_to_physical(frame.x(), frame.y(),
                                            scaled_screen(*entry.window->screen()));
      });
}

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
    const platform::LogicalPosition target =
        platform::physical_to_scaled(position, scaled_screen(*screen_at(position, window)));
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
  auto factor = scale_factor(label);
  if (!factor) {
    return core::err(factor.error());
  }
  return set_physical_position(label, {platform::physical_coordinate(position.x, *factor),
                                       platform::physical_coordinate(position.y, *factor)});
}

core::Status QtWindowSystem::set_size(std::string_view label, platform::LogicalSize size) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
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
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 ||
        size.height < 0 || size.width > QWIDGETSIZE_MAX || size.height > QWIDGETSIZE_MAX) {
      return core::err(fmt::format("invalid minimum size {}x{}", size.width, size.height));
    }
    entry.window->setMinimumSize(static_cast<int>(std::lround(size.width)),
                                 static_cast<int>(std::lround(size.height)));
    return {};
  });
}

core::Result<bool> QtWindowSystem::is_visible(std::string_view label) {
  return on_window<core::Result<bool>>(
      label, [&](Entry& entry) -> core::Result<bool> { return entry.window->isVisible(); });
}

core::Result<bool> QtWindowSystem::is_minimized(std::string_view label) {
  return on_window<core::Result<bool>>(
      label, [&](Entry& entry) -> core::Result<bool> { return entry.window->isMinimized(); });
}

core::Result<bool> QtWindowSystem::is_maximized(std::string_view label) {
  return on_window<core::Result<bool>>(
      label, [&](Entry& entry) -> core::Result<bool> { return entry.window->isMaximized(); });
}

core::Result<bool> QtWindowSystem::is_fullscreen(std::string_view label) {
  return on_window<core::Result<bool>>(
      label, [&](Entry& entry) -> core::Result<bool> { return entry.window->isFullScreen(); });
}

core::Status QtWindowSystem::unminimize(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    QWidget& window = *entry.window;
    // Only the minimized bit goes: a maximized window comes back maximized.
    if (window.isMinimized()) {
      window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    return {};
  });
}

core::Result<bool> QtWindowSystem::is_focused(std::string_view label) {
  return on_window<core::Result<bool>>(
      label, [&](Entry& entry) -> core::Result<bool> { return entry.window->isActiveWindow(); });
}

void QtWindowSystem::keep_level(Entry& entry) {
  if (entry.level == platform::WindowLevel::normal &&
      entry.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    (void)x11_set_window_level(*entry.window, *entry.level);
  }
}

core::Status QtWindowSystem::show(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.window->show();
    keep_level(entry);
    return {};
  });
}

core::Status QtWindowSystem::show_and_focus(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.window->show();
    keep_level(entry);
    entry.window->raise();
    entry.window->activateWindow();
    if (entry.view != nullptr) {
      entry.view->setFocus(Qt::ActiveWindowFocusReason);
    }
    return {};
  });
}

core::Status QtWindowSystem::hide(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.window->hide();
    return {};
  });
}

core::Status QtWindowSystem::set_focus(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.window->raise();
    entry.window->activateWindow();
    return {};
  });
}

core::Status QtWindowSystem::set_decorations(std::string_view label, bool decorated) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    set_flag(*entry.window, Qt::FramelessWindowHint, !decorated);
    return {};
  });
}

core::Status QtWindowSystem::set_always_on_top(std::string_view label, bool on_top) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    set_flag(*entry.window, Qt::WindowStaysOnTopHint, on_top);
    return {};
  });
}

core::Status QtWindowSystem::set_shadow(std::string_view label, bool shadow) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    set_flag(*entry.window, Qt::NoDropShadowWindowHint, !shadow);
    return {};
  });
}

core::Status QtWindowSystem::set_fullscreen(std::string_view label, bool fullscreen) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    QWidget& window = *entry.window;
    if (window.isFullScreen() != fullscreen) {
      window.setWindowState(fullscreen ? window.windowState() | Qt::WindowFullScreen
                                       : window.windowState() & ~Qt::WindowFullScreen);
    }
    return {};
  });
}

core::Status QtWindowSystem::set_window_level(std::string_view label, platform::WindowLevel level) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.level = level;
    return x11_set_window_level(*entry.window, level);
  });
}

core::Result<bool> QtWindowSystem::can_prevent_activation(std::string_view label) {
  // Each X11 top-level window takes the keyboard on its own: focusing one raises none of the
  // application's other windows, so there is nothing to switch on.
  return on_window<core::Result<bool>>(label, [](Entry&) -> core::Result<bool> { return true; });
}

core::Status QtWindowSystem::set_close_refused(std::string_view label, bool refused) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.close_refused = refused;
    return {};
  });
}

core::Status QtWindowSystem::set_visible_on_all_workspaces(std::string_view label,
                                                           bool everywhere) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    return set_x11_all_workspaces(*entry.window, everywhere);
  });
}

core::Status QtWindowSystem::set_background_color(std::string_view label,
                                                  std::optional<platform::Color> color) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    QWidget& window = *entry.window;
    QColor qt_color =
        color ? QColor(color->red, color->green, color->blue, color->alpha) : QColor(Qt::white);
    bool translucent = color && color->alpha < 255;
    if (translucent && !x11_compositing_manager_running()) {
      // Nothing would blend the window with the desktop: its transparent pixels would come out
      // black. An opaque window in the desktop's colours looks far less broken.
      static std::once_flag logged;
      std::call_once(logged, [] {
        core::log_line("pet-window",
                       "no compositing manager: transparent windows are drawn on an opaque "
                       "background");
      });
      qt_color = QPalette().color(QPalette::Window);
      translucent = false;
    }
    QPalette palette = color ? window.palette() : QPalette();
    if (color) {
      palette.setColor(QPalette::Window, qt_color);
    }
    window.setPalette(palette);
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    // Turning translucency on also turned the system background off; an opaque window needs it.
    window.setAttribute(Qt::WA_NoSystemBackground, translucent);
    if (entry.view != nullptr) {
      entry.view->page()->setBackgroundColor(qt_color);
    }
    return {};
  });
}

core::Status QtWindowSystem::set_ignore_cursor_events(std::string_view label, bool ignore) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    if (entry.drawn_shape != nullptr) {
      return entry.drawn_shape->set_takes_pointer(!ignore);
    }
    // Through the input shape: Qt's WindowTransparentForInput flag re-maps the window, which
    // shows as a flicker.
    return set_x11_input_passthrough(*entry.window, ignore);
  });
}

core::Status QtWindowSystem::set_drawn_pointer_region(std::string_view label,
                                                      std::vector<platform::LogicalRect> hints) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    if (entry.drawn_shape == nullptr) {
      entry.drawn_shape = new DrawnPointerShape(*entry.window);
      // Whatever the window took so far, it goes on taking (or not) in the new way.
      if (auto taken = entry.drawn_shape->set_takes_pointer(!x11_input_passthrough(*entry.window));
          !taken) {
        return taken;
      }
    }
    entry.drawn_shape->set_hints(std::move(hints));
    return {};
  });
}

core::Result<bool> QtWindowSystem::start_system_move(std::string_view label) {
  return on_window<core::Result<bool>>(label, [&](Entry& entry) -> core::Result<bool> {
    QWindow* handle = entry.window->windowHandle();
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
    const auto origin = x11_content_origin(window);
    if (!origin) {
      return {};
    }
    const platform::LogicalPosition scaled =
        platform::physical_to_scaled(*origin, scaled_screen(*screen_at(*origin, window)));
    const QPoint content(static_cast<int>(std::lround(scaled.x)),
                         static_cast<int>(std::lround(scaled.y)));
    if (content != window.geometry().topLeft()) {
      // Moving the window where it already is changes nothing on screen and tells Qt, which
      // reports the move to our listeners at once.
      window.move(content - (window.geometry().topLeft() - window.pos()));
    }
    return {};
  });
}

core::Status QtWindowSystem::set_title(std::string_view label, std::string_view title) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.window->setWindowTitle(
        QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    return {};
  });
}

core::Status QtWindowSystem::reload(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    if (entry.view == nullptr) {
      return core::err(fmt::format("window {} shows no page", label));
    }
    entry.view->reload();
    return {};
  });
}

core::Status QtWindowSystem::destroy(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.window->hide();
    // Later, so a caller inside one of the window's own handlers never runs on a deleted object.
    entry.window->deleteLater();
    return {};
  });
}

core::Status QtWindowSystem::ensure_page_loaded(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // The page window's own loader, by name: this layer does not know the page window's type.
    if (!QMetaObject::invokeMethod(entry.window.data(), "load_page", Qt::DirectConnection)) {
      return core::err(fmt::format("window {} shows no page", label));
    }
    return {};
  });
}

core::Status QtWindowSystem::set_zoom(std::string_view label, double factor) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    if (entry.view == nullptr) {
      return core::err(fmt::format("window {} shows no page", label));
    }
    // Qt ignores factors outside its range silently; say so instead.
    if (!(factor >= kMinZoom && factor <= kMaxZoom)) {
      return core::err(
          fmt::format("zoom factor {} is outside {} to {}", factor, kMinZoom, kMaxZoom));
    }
    entry.view->setZoomFactor(factor);
    return {};
  });
}

platform::FrontmostWindowBounds QtWindowSystem::frontmost_window_bounds() {
  return x11_frontmost_window_bounds();
}

core::Result<std::vector<platform::Monitor>> QtWindowSystem::available_monitors() {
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
        return screen == nullptr ? std::nullopt : std::optional(monitor_of(*screen));
      });
}

core::Result<std::optional<platform::Monitor>> QtWindowSystem::primary_monitor() {
  return main_thread_.call([]() -> core::Result<std::optional<platform::Monitor>> {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? std::nullopt : std::optional(monitor_of(*screen));
  });
}

platform::WindowEventListenerId QtWindowSystem::listen(platform::WindowEventListener listener) {
  return main_thread_.call([&] {
    listeners_[++last_listener_] = std::move(listener);
    return last_listener_;
  });
}

void QtWindowSystem::unlisten(platform::WindowEventListenerId id) {
  main_thread_.call([&] { listeners_.erase(id); });
}

void QtWindowSystem::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  main_thread_.post([delay, task = std::move(task)]() mutable {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(task));
  });
}

} // namespace zorlan::shell
