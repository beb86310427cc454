#pragma once

// Resizing a borderless window from an edge through Qt: an application event filter follows
// the pointer's global position until the primary button comes up.

#include "platform/window_edge_resize.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <future>
#include <memory>
#include <optional>

class QWidget;

namespace zorlan::platform {
class Pointer;
}

namespace zorlan::shell {

class QtWindowSystem;

// The drag runs on the GUI thread without a nested event loop: the web engine runs none of its
// own work inside one, so the pages (and the release the page must see) would stall. The caller
// waits on a worker thread instead; on the GUI thread it is answered false at once. Calls from
// other windows run during a drag: a frame one of them sets is replaced by the drag's next step.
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
    bool cursor_set = false;
    std::shared_ptr<std::promise<bool>> done;
  };

  // On the GUI thread.
  bool begin(const std::string& label, std::uint8_t mask, double min_width, double min_height,
             std::shared_ptr<std::promise<bool>> done);
  void finish();

  QtWindowSystem& windows_;
  platform::Pointer& pointer_;
  std::optional<Drag> drag_;
  QTimer check_;
};

} // namespace zorlan::shell
