// QtWindowSystem: whether windows show, take focus and the pointer, and how they look.

#include "core/log.h"
#include "shell/drawn_pointer_shape.h"
#include "shell/qt_window_calls.h"
#include "shell/x11_desktop.h"
#include "shell/x11_input_shape.h"
#include "shell/x11_workspaces.h"

#include <QPalette>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <mutex>

namespace zorlan::shell {
namespace {

// Changing a window flag hides the window; it comes back as it was.
void set_flag(QWidget& window, Qt::WindowType flag, bool on) {
  // Leaving early matters: setting a flag to the value it already has would still hide the window
  // and show it again, a visible flicker.
  if (window.windowFlags().testFlag(flag) == on) {
    return;
  }
  // Read before the flag changes, because setWindowFlag hides the window and isVisible() would
  // then be false every time. A window that was hidden stays hidden.
  const bool visible = window.isVisible();
  window.setWindowFlag(flag, on);
  if (visible) {
    window.show();
  }
}

} // namespace

core::Result<bool> QtWindowSystem::is_visible(std::string_view label) {
  // Qt's notion of visible: a window that is minimized or covered by others still counts.
  return on_window<core::Result<bool>>(
      label, [&](Entry& entry) -> core::Result<bool> { return entry.window->isVisible(); });
}

core::Result<bool> QtWindowSystem::is_minimized(std::string_view label) {
  return on_window<core::Result<bool>>(
      label, [&](Entry& entry) -> core::Result<bool> { return entry.window->isMinimized(); });
}

core::Result<bool> QtWindowSystem::is_maximized(std::string_view label) {
  // A window minimized while maximized keeps both state bits, so this and is_minimized can be true
  // together.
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
  // True also while a child, such as the web view, holds the keyboard focus.
  return on_window<core::Result<bool>>(
      label, [&](Entry& entry) -> core::Result<bool> { return entry.window->isActiveWindow(); });
}

// Must run after show(), since it undoes what the mapping did. It acts only if the normal level
// was asked for on a window that carries the stays-on-top flag; an entry with no level set
// compares unequal and is left alone. The result is dropped so that a failure here does not turn a
// successful show into an error.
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
    // The order counts: the window has to be mapped before its level can be corrected, and it is
    // raised and activated last. The view then gets the focus so that keys reach the page and not
    // the bare window.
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
    // The entry and its settings stay, so show() brings the same window back; destroy() is the
    // call that ends it.
    entry.window->hide();
    return {};
  });
}

core::Status QtWindowSystem::set_focus(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // Unlike show_and_focus, this neither shows a hidden window nor moves the focus to the page's
    // view.
    entry.window->raise();
    entry.window->activateWindow();
    return {};
  });
}

core::Status QtWindowSystem::set_decorations(std::string_view label, bool decorated) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // Qt's flag says the opposite of the argument: decorated means the frameless hint is off.
    // set_shadow inverts its argument in the same way.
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
      // Only the fullscreen bit changes, so a window that was maximized before is maximized again
      // when it leaves fullscreen.
      window.setWindowState(fullscreen ? window.windowState() | Qt::WindowFullScreen
                                       : window.windowState() & ~Qt::WindowFullScreen);
    }
    return {};
  });
}

core::Status QtWindowSystem::set_window_level(std::string_view label, platform::WindowLevel level) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // Stored before the X11 call, so keep_level knows the wish at the next show even if the call
    // fails now.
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
    // Only recorded here; eventFilter reads it when a close event arrives.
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
    // Without a colour the page becomes opaque white and the window gets the default palette
    // below.
    QColor qt_color =
        color ? QColor(color->red, color->green, color->blue, color->alpha) : QColor(Qt::white);
    // Alpha 255 or no colour at all is opaque; alpha 128, for instance, asks for translucency and
    // so depends on a compositing manager.
    bool translucent = color && color->alpha < 255;
    if (translucent && !x11_compositing_manager_running()) {
      // Nothing would blend the window with the desktop: its transparent pixels would come out
      // black. An opaque window in the desktop's colours looks far less broken.
      static std::once_flag logged;
      // Once per process, however many windows ask; the check itself is repeated on each call, so
      // a compositing manager started later is used from the next call on.
      std::call_once(logged, [] {
        core::log_line("pet-window",
                       "no compositing manager: transparent windows are drawn on an opaque "
                       "background");
      });
      // The requested colour is dropped altogether, not just its alpha, and the rest of the method
      // carries on as for an opaque window.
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
      // The page paints its own background over the widget's, so it needs the colour too;
      // otherwise a translucent window would still show an opaque page.
      entry.view->page()->setBackgroundColor(qt_color);
    }
    return {};
  });
}

core::Status QtWindowSystem::set_ignore_cursor_events(std::string_view label, bool ignore) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // Once a drawn shape exists it decides where the window takes the pointer, so the wish goes to
    // it; setting the input shape directly as well would have two owners for one region.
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
    // Made on the first call and kept; later calls only replace the hints. From then on
    // set_ignore_cursor_events takes its other branch.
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

core::Status QtWindowSystem::set_title(std::string_view label, std::string_view title) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    entry.window->setWindowTitle(
        QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    return {};
  });
}

} // namespace zorlan::shell
