#include "shell/qt_window_edge_resize.h"

#include "platform/pointer.h"
#include "shell/qt_window_system.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace zorlan::shell {
namespace {

constexpr int kButtonCheckMs = 100;
constexpr std::uint8_t kAllEdges = platform::kEdgeWest | platform::kEdgeEast | platform::kEdgeSouth;

// Sideways for west or east alone, vertical for south alone, none for the corners.
std::optional<Qt::CursorShape> resize_cursor(std::uint8_t mask) {
  const bool sideways = (mask & (platform::kEdgeWest | platform::kEdgeEast)) != 0;
  const bool down = (mask & platform::kEdgeSouth) != 0;
  if (sideways && !down) {
    return Qt::SizeHorCursor;
  }
  if (down && !sideways) {
    return Qt::SizeVerCursor;
  }
  return std::nullopt;
}

} // namespace

QtWindowEdgeResize::QtWindowEdgeResize(QtWindowSystem& windows, platform::Pointer& pointer)
    : windows_(windows), pointer_(pointer) {}

bool QtWindowEdgeResize::track_window_edge_resize(std::string_view label, std::uint8_t mask,
                                                  double min_width, double min_height) {
  if ((mask & kAllEdges) == 0 || drag_ || !pointer_.primary_button_pressed()) {
    return false;
  }
  QWidget* window = windows_.window_of(label);
  if (window == nullptr) {
    return false;
  }
  const QRect frame = window->geometry();
  QEventLoop loop;
  drag_ = Drag{window,
               {static_cast<double>(frame.x()), static_cast<double>(frame.y()),
                static_cast<double>(frame.width()), static_cast<double>(frame.height())},
               QCursor::pos(),
               mask,
               min_width,
               min_height,
               &loop};
  const auto cursor = resize_cursor(mask);
  if (cursor) {
    QApplication::setOverrideCursor(*cursor);
  }
  // A release that never reaches us (over another client, or lost) still ends the drag.
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [this, &loop] {
    if (!pointer_.primary_button_pressed()) {
      loop.quit();
    }
  });
  check.start(kButtonCheckMs);
  qApp->installEventFilter(this);
  loop.exec();
  qApp->removeEventFilter(this);
  check.stop();
  if (cursor) {
    QApplication::restoreOverrideCursor();
  }
  drag_.reset();
  return true;
}

bool QtWindowEdgeResize::eventFilter(QObject* watched, QEvent* event) {
  if (!drag_) {
    return QObject::eventFilter(watched, event);
  }
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The page must see the release too: it is passed on.
    drag_->loop->quit();
    return false;
  }
  if (event->type() == QEvent::MouseMove) {
    if (drag_->window) {
      const QPointF travel = static_cast<QMouseEvent*>(event)->globalPosition() - drag_->press;
      const platform::EdgeFrame next = platform::edge_resized_frame(
          drag_->start, drag_->mask, travel.x(), travel.y(), drag_->min_width, drag_->min_height);
      drag_->window->setGeometry(
          static_cast<int>(std::lround(next.x)), static_cast<int>(std::lround(next.y)),
          static_cast<int>(std::lround(next.width)), static_cast<int>(std::lround(next.height)));
    }
    // The drag is ours: the page would take it for a text selection.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

} // namespace zorlan::shell
