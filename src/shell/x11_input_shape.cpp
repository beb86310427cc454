#include "shell/x11_input_shape.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
// Xlib's macros would rename our own Status type and Qt's QEvent::Expose.
#undef Status
#undef Expose

namespace zorlan::shell {
namespace {

constexpr const char* kPassthroughProperty = "zorlan_input_passthrough";

Display* x11_display() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->display();
}

bool has_shape_extension(Display* display) {
  int event_base = 0;
  int error_base = 0;
  return XShapeQueryExtension(display, &event_base, &error_base) != 0;
}

// Applies the choice to the native window as it is now.
void apply(QWidget& window, bool passthrough) {
  Display* display = x11_display();
  if (display == nullptr || !window.testAttribute(Qt::WA_WState_Created)) {
    return;
  }
  const auto handle = static_cast<Window>(window.winId());
  if (passthrough) {
    // No rectangles: an empty input region, so the server hands every pointer event to the
    // windows below.
    XShapeCombineRectangles(display, handle, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  } else {
    // No mask: the input region is the window's own shape again.
    XShapeCombineMask(display, handle, ShapeInput, 0, 0, 0UL, ShapeSet);
  }
  XFlush(display);
}

// Applies the choice again to each native window Qt creates for the widget later, and once more
// when a shown window is first exposed: a window manager that reparents the window into a frame
// copies the input shape to the frame only when told of a change after it took the window over,
// and until then the frame catches the clicks.
class Reapplier final : public QObject {
public:
  explicit Reapplier(QWidget& window) : QObject(&window), window_(window) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
    case QEvent::WinIdChange:
    case QEvent::Show:
      if (watched == &window_) {
        watch_native_window();
        apply(window_, x11_input_passthrough(window_));
        awaiting_expose_ = true;
      }
      break;
    case QEvent::Expose:
      if (awaiting_expose_ && watched == window_.windowHandle() &&
          window_.windowHandle()->isExposed()) {
        awaiting_expose_ = false;
        apply(window_, x11_input_passthrough(window_));
      }
      break;
    default:
      break;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  void watch_native_window() {
    QWindow* handle = window_.windowHandle();
    if (handle != nullptr && handle != watched_) {
      handle->installEventFilter(this);
      watched_ = handle;
    }
  }

  QWidget& window_;
  QPointer<QWindow> watched_;
  bool awaiting_expose_ = false;
};

} // namespace

core::Status set_x11_input_passthrough(QWidget& window, bool passthrough) {
  Display* display = x11_display();
  if (display == nullptr) {
    // Without X11 Qt's own flag does it, at the price of re-mapping a shown window.
    if (window.windowFlags().testFlag(Qt::WindowTransparentForInput) != passthrough) {
      const bool visible = window.isVisible();
      window.setWindowFlag(Qt::WindowTransparentForInput, passthrough);
      if (visible) {
        window.show();
      }
    }
    return {};
  }
  if (!has_shape_extension(display)) {
    return core::err("letting clicks through a window needs the X server's shape extension");
  }
  if (window.findChild<Reapplier*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
    window.installEventFilter(new Reapplier(window));
  }
  window.setProperty(kPassthroughProperty, passthrough);
  apply(window, passthrough);
  return {};
}

bool x11_input_passthrough(const QWidget& window) {
  return window.property(kPassthroughProperty).toBool();
}

} // namespace zorlan::shell
