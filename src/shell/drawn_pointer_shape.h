#pragma once

// A translucent window that takes the pointer only where it draws, plus over the rectangles its
// page names; elsewhere clicks reach the windows below. X11 has no rule of its own for clear
// pixels, so the window's input shape follows its pixels: looked at when the window starts
// taking the pointer, when its size or the rectangles change, and, while it takes the pointer,
// every few frames as long as the pointer is near it (what moves on screen where nobody points
// needs no shape). Without an alpha channel (no compositing manager) every pixel is drawn.
// Owned by the window; on the GUI thread.

#include "core/result.h"
#include "platform/pointer_region.h"
#include "shell/x11_input_shape.h"

#include <QObject>
#include <QTimer>
#include <vector>

class QWidget;

namespace zorlan::shell {

class DrawnPointerShape final : public QObject {
public:
  static constexpr int kLookIntervalMs = 200;
  // How close, in points around the window, the pointer brings the next look.
  static constexpr int kNearMargin = 48;

  explicit DrawnPointerShape(QWidget& window);

  // Rectangles in points from the window's top-left; each call replaces the last.
  void set_hints(std::vector<platform::LogicalRect> hints);
  // Off: nothing of the window takes the pointer.
  core::Status set_takes_pointer(bool takes);
  bool takes_pointer() const { return takes_; }
  // Looks at the window's pixels now and shapes it.
  void refresh();
  // The region last given to the window.
  const X11InputRegion& region() const { return applied_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void look_if_pointer_near();
  core::Status apply(const X11InputRegion& region);

  QWidget& window_;
  std::vector<platform::LogicalRect> hints_;
  bool takes_ = false;
  X11InputRegion applied_ = X11InputRegion::none();
  bool applied_once_ = false;
  QTimer looks_;
};

} // namespace zorlan::shell
