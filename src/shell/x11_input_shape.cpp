#include "shell/x11_input_shape.h"

#include "shell/x11_connection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
// Xlib's macros would rename our own Status type and Qt's QEvent::Expose.
#undef Status
#undef Expose

namespace zorlan::shell {
namespace {

bool has_shape_extension(Display* display) {
  int event_base = 0;
  int error_base = 0;
  return XShapeQueryExtension(display, &event_base, &error_base) != 0;
}

// The window manager's frame around `window`: its ancestor just below the root. None when the
// window is not reparented (no window manager, or not managed yet).
Window frame_of(Display* display, Window window) {
  Window current = window;
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) {
      return 0;
    }
    if (children != nullptr) {
      XFree(children);
    }
    if (parent == 0 || parent == root) {
      return current == window ? 0 : current;
    }
    current = parent;
  }
}

void shape(Display* display, Window target, const X11InputRegion& region, int dx, int dy) {
  switch (region.kind) {
  case X11InputRegion::Kind::whole:
    // No mask: the input region is the window's own shape again.
    XShapeCombineMask(display, target, ShapeInput, 0, 0, 0UL, ShapeSet);
    break;
  case X11InputRegion::Kind::none:
    // No rectangles: an empty input region, so the server hands every pointer event to the
    // windows below.
    XShapeCombineRectangles(display, target, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    break;
  case X11InputRegion::Kind::rectangles: {
    std::vector<XRectangle> rects;
    rects.reserve(region.rects.size());
    for (const QRect& rect : region.rects) {
      rects.push_back({static_cast<short>(rect.x()), static_cast<short>(rect.y()),
                       static_cast<unsigned short>(rect.width()),
                       static_cast<unsigned short>(rect.height())});
    }
    XShapeCombineRectangles(display, target, ShapeInput, dx, dy, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
    break;
  }
  }
}

// Applies the region to the native window as it is now, and to its frame. A window manager
// that reparents copies the client's input shape to its frame only when told of a change after
// it took the window over; until then its frame would catch every click.
void apply(QWidget& window, const X11InputRegion& region) {
  Display* display = x11_qt_display();
  if (display == nullptr || !window.testAttribute(Qt::WA_WState_Created)) {
    return;
  }
  const auto handle = static_cast<Window>(window.winId());
  shape(display, handle, region, 0, 0);
  if (const Window frame = frame_of(display, handle); frame != 0) {
    int dx = 0;
    int dy = 0;
    Window child = 0;
    if (XTranslateCoordinates(display, handle, frame, 0, 0, &dx, &dy, &child) != 0) {
      shape(display, frame, region, dx, dy);
    }
  }
  XFlush(display);
}

// Keeps the widget's region and applies it again to each native window Qt creates for the
// widget later, and once more when a shown window is first exposed, by then inside its frame.
class InputShapeKeeper final : public QObject {
public:
  explicit InputShapeKeeper(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

  const X11InputRegion& region() const { return region_; }
  void set_region(const X11InputRegion& region) {
    region_ = region;
    apply(window_, region_);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
    case QEvent::WinIdChange:
    case QEvent::Show:
      if (watched == &window_) {
        watch_native_window();
        apply(window_, region_);
        awaiting_expose_ = true;
      }
      break;
    case QEvent::Expose:
      if (awaiting_expose_ && watched == window_.windowHandle() &&
          window_.windowHandle()->isExposed()) {
        awaiting_expose_ = false;
        apply(window_, region_);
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
  X11InputRegion region_;
  bool awaiting_expose_ = false;
};

// By its C++ type: the class has no meta-object of its own, so findChild would answer any
// child at all.
InputShapeKeeper* keeper_of(const QWidget& window) {
  for (QObject* child : window.children()) {
    if (auto* keeper = dynamic_cast<InputShapeKeeper*>(child)) {
      return keeper;
    }
  }
  return nullptr;
}

} // namespace

core::Status set_x11_input_region(QWidget& window, const X11InputRegion& region) {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    // Without X11 Qt's own flag does it, at the price of re-mapping a shown window.
    const bool passthrough = region.kind == X11InputRegion::Kind::none;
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
  InputShapeKeeper* keeper = keeper_of(window);
  if (keeper == nullptr) {
    keeper = new InputShapeKeeper(window);
  }
  keeper->set_region(region);
  return {};
}

core::Status set_x11_input_passthrough(QWidget& window, bool passthrough) {
  return set_x11_input_region(window,
                              passthrough ? X11InputRegion::none() : X11InputRegion::whole());
}

bool x11_input_passthrough(const QWidget& window) {
  if (x11_qt_display() == nullptr) {
    return window.windowFlags().testFlag(Qt::WindowTransparentForInput);
  }
  const InputShapeKeeper* keeper = keeper_of(window);
  return keeper != nullptr && keeper->region().kind == X11InputRegion::Kind::none;
}

} // namespace zorlan::shell
