/*
 * Resizes a window by following the mouse while the left button is held, and keeps the requesting
 * thread waiting until the drag ends. track_window_edge_resize() posts begin() to the GUI thread
 * and blocks on a future; begin() records the starting state in drag_, and the application-wide
 * event filter turns mouse moves into new geometry. finish() undoes what begin() set up and
 * fulfils the promise, called either on the release event or by the polling timer. One drag runs
 * at a time: a request made during another is answered false.
 */
#include "shell/qt_window_edge_resize.h"

#include "platform/pointer.h"
#include "shell/qt_window_system.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <cmath>
#include <string>

namespace zorlan::shell {
namespace {

// Bounds roughly how long a drag can outlast a release that no event reported.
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
    : windows_(windows), pointer_(pointer) {
  check_.setInterval(kButtonCheckMs);
  // A release that never reaches us (over another client, or lost) still ends the drag.
  QObject::connect(&check_, &QTimer::timeout, this, [this] {
    if (drag_ && !pointer_.primary_button_pressed()) {
      finish();
    }
  });
}

bool QtWindowEdgeResize::track_window_edge_resize(std::string_view label, std::uint8_t mask,
                                                  double min_width, double min_height) {
  core::MainThread& gui = windows_.main_thread();
  // Waiting on the GUI thread would deadlock, because begin() and the events that end the drag
  // need that same thread. A mask with none of the three edges has nothing to move.
  if (gui.is_current() || (mask & kAllEdges) == 0) {
    return false;
  }
  // Shared because std::function needs a copyable callable and a promise can only be moved; drag_
  // also holds it until finish().
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> tracked = done->get_future();
  gui.post([this, label = std::string(label), mask, min_width, min_height, done] {
    // Only a refusal is answered here. Once begin() returns true the answer belongs to finish(),
    // since a promise can be set only once.
    if (!begin(label, mask, min_width, min_height, done)) {
      done->set_value(false);
    }
  });
  return tracked.get();
}

bool QtWindowEdgeResize::begin(const std::string& label, std::uint8_t mask, double min_width,
                               double min_height, std::shared_ptr<std::promise<bool>> done) {
  // The button may already be up by the time the queued request runs, and then there is no drag to
  // follow.
  if (drag_ || !pointer_.primary_button_pressed()) {
    return false;
  }
  QWidget* window = windows_.window_of(label);
  if (window == nullptr) {
    return false;
  }
  const QRect frame = window->geometry();
  const auto cursor = resize_cursor(mask);
  drag_ = Drag{window,
               {static_cast<double>(frame.x()), static_cast<double>(frame.y()),
                static_cast<double>(frame.width()), static_cast<double>(frame.height())},
               QCursor::pos(),
               mask,
               min_width,
               min_height,
               cursor.has_value(),
               std::move(done)};
  if (cursor) {
    QApplication::setOverrideCursor(*cursor);
  }
  qApp->installEventFilter(this);
  check_.start();
  return true;
}

void QtWindowEdgeResize::finish() {
  qApp->removeEventFilter(this);
  check_.stop();
  // Override cursors form a stack and a corner drag pushes none, so restoring without this check
  // could pop a cursor set elsewhere.
  if (drag_->cursor_set) {
    QApplication::restoreOverrideCursor();
  }
  // Taken out before drag_ is cleared and fulfilled last, so the waiting thread wakes only when a
  // new drag can begin.
  const auto done = drag_->done;
  drag_.reset();
  done->set_value(true);
}

bool QtWindowEdgeResize::eventFilter(QObject* watched, QEvent* event) {
  if (!drag_) {
    return QObject::eventFilter(watched, event);
  }
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The page must see the release too: it is passed on.
    finish();
    return false;
  }
  if (event->type() == QEvent::MouseMove) {
    if (drag_->window) {
      // Measured from the press, not from the previous move, so rounding does not build up:
      // pressed at x 500 and now at 530, the travel is 30 however many moves came between.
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
