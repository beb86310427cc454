#pragma once

// Resizing a borderless window from an edge through Qt: a nested event loop that follows the
// pointer's global position until the primary button comes up.

#include "platform/window_edge_resize.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <optional>

class QEventLoop;
class QWidget;

namespace zorlan::platform {
class Pointer;
}

namespace zorlan::shell {

class QtWindowSystem;

// On the GUI thread. Unlike a native tracking mode, the nested loop still serves every other
// event, so calls from other windows run during a drag: a frame one of them sets is replaced by
// the drag's next step.
class QtWindowEdgeResize final : public QObject, public platform::WindowEdgeResize {
public:
  QtWindowEdgeResize(QtWindowSystem& windows, platform::Pointer& pointer);

  bool track_window_edge_resize(std::string_view label, std::uint8_t mask, double min_width,
                                double min_height) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Drag {
    QPointer<QWidget> window;
    platform::EdgeFrame start;
    QPointF press;
    std::uint8_t mask = 0;
    double min_width = 0;
    double min_height = 0;
    QEventLoop* loop = nullptr;
  };

  QtWindowSystem& windows_;
  platform::Pointer& pointer_;
  std::optional<Drag> drag_;
};

} // namespace zorlan::shell
