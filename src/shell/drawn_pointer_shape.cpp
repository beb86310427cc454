/*
 * Keeps a window's X11 input region in step with what the window shows. Timer looks, resize and
 * show events, new hints and switching on all lead to refresh, which turns the window's image and
 * the hints into rectangles; apply then hands the region over if it changed. The state they share
 * is takes_: while it is false, refresh does nothing and the region stays empty.
 */
#include "shell/drawn_pointer_shape.h"

#include "shell/window_pixels.h"

#include <QCursor>
#include <QEvent>
#include <QWidget>
#include <cmath>

namespace zorlan::shell {

DrawnPointerShape::DrawnPointerShape(QWidget& window) : QObject(&window), window_(window) {
  looks_.setInterval(kLookIntervalMs);
  connect(&looks_, &QTimer::timeout, this, &DrawnPointerShape::look_if_pointer_near);
  window.installEventFilter(this);
}

void DrawnPointerShape::set_hints(std::vector<platform::LogicalRect> hints) {
  hints_ = std::move(hints);
  if (takes_) {
    refresh();
  }
}

core::Status DrawnPointerShape::set_takes_pointer(bool takes) {
  // Set before refresh is called below, which returns at once while this is false.
  takes_ = takes;
  if (!takes) {
    looks_.stop();
    return apply(X11InputRegion::none());
  }
  looks_.start();
  refresh();
  return {};
}

void DrawnPointerShape::refresh() {
  if (!takes_) {
    return;
  }
  const QImage image = window_image(window_);
  // With every pixel drawn, the whole window takes the pointer and the hints add nothing.
  if (!image.isNull() && !image.hasAlphaChannel()) {
    (void)apply(X11InputRegion::whole());
    return;
  }
  const double ratio = window_.devicePixelRatioF();
  // Nothing on screen to look at yet: the hints alone, until the next look.
  const platform::PhysicalSize size =
      image.isNull()
          ? platform::PhysicalSize{static_cast<std::uint32_t>(std::lround(window_.width() * ratio)),
                                   static_cast<std::uint32_t>(
                                       std::lround(window_.height() * ratio))}
          : platform::PhysicalSize{static_cast<std::uint32_t>(image.width()),
                                   static_cast<std::uint32_t>(image.height())};
  std::vector<platform::PhysicalRect> area;
  if (const auto pixels = to_rgba(image)) {
    area = platform::drawn_area(*pixels);
  }
  const auto hints = platform::device_rects(hints_, ratio, size);
  area.insert(area.end(), hints.begin(), hints.end());
  std::vector<QRect> rects;
  rects.reserve(area.size());
  for (const platform::PhysicalRect& r : area) {
    rects.emplace_back(r.x, r.y, static_cast<int>(r.width), static_cast<int>(r.height));
  }
  (void)apply(X11InputRegion::of(std::move(rects)));
}

void DrawnPointerShape::look_if_pointer_near() {
  if (!takes_ || !window_.isVisible()) {
    return;
  }
  // A frame at 100,100 of 200 by 100 points gives a rectangle from 52,52 to 347,247, both ends
  // included.
  const QRect near =
      window_.frameGeometry().adjusted(-kNearMargin, -kNearMargin, kNearMargin, kNearMargin);
  if (near.contains(QCursor::pos(window_.screen()))) {
    refresh();
  }
}

core::Status DrawnPointerShape::apply(const X11InputRegion& region) {
  // The same shape again would only make the window manager copy it to its frame once more.
  if (applied_once_ && region == applied_) {
    return {};
  }
  auto applied = set_x11_input_region(window_, region);
  if (applied) {
    applied_ = region;
    applied_once_ = true;
  }
  return applied;
}

bool DrawnPointerShape::eventFilter(QObject* watched, QEvent* event) {
  // The event is only watched and still reaches the window. A refresh queued here before the
  // pointer is switched off finds takes_ false and does nothing.
  if (watched == &window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    // After the page has had a frame to draw at the new size.
    QTimer::singleShot(0, this, &DrawnPointerShape::refresh);
  }
  return QObject::eventFilter(watched, event);
}

} // namespace zorlan::shell
