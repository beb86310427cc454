#include "shell/qt_pointer.h"

#include "shell/x11_pointer.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace zorlan::shell {

bool QtPointer::primary_button_pressed() {
  if (const auto pressed = x11_primary_button_pressed()) {
    return *pressed;
  }
  return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

double QtPointer::double_click_interval_ms() {
  return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace zorlan::shell
