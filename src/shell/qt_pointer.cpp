/*
 * Answers pointer questions from the X server when it gives a state and otherwise from Qt, while
 * the double-click interval and drag distance come from Qt's style hints.
 */
#include "shell/qt_pointer.h"

#include "platform/coordinates.h"
#include "shell/x11_pointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

namespace zorlan::shell {

bool QtPointer::primary_button_pressed() {
  if (const auto state = x11_pointer_state()) {
    return state->primary_button_pressed;
  }
  // Qt knows the button only from the events it has received, so this can miss a press made over
  // another client.
  return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

double QtPointer::double_click_interval_ms() {
  return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

std::optional<platform::PhysicalPosition> QtPointer::position() {
  if (const auto state = x11_pointer_state()) {
    return state->position;
  }
  // Qt's position is in device-independent pixels of the screen it lies on.
  const QPoint point = QCursor::pos();
  const QScreen* screen = QGuiApplication::screenAt(point);
  // A point that lies on no screen has no origin or ratio to convert it with.
  if (screen == nullptr) {
    return std::nullopt;
  }
  const QRect geometry = screen->geometry();
  return platform::scaled_to_physical(point.x(), point.y(),
                                      {geometry.x(), geometry.y(), screen->devicePixelRatio()});
}

int QtPointer::drag_start_distance() {
  return QGuiApplication::styleHints()->startDragDistance();
}

} // namespace zorlan::shell
