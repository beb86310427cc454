/*
 * Watches the application's key events, sorts each key into a class and passes the reports that
 * the tracker makes of them to a callback. The native key decides the class first, and Qt's key
 * code only fills in when that gives no answer.
 */
#include "shell/qt_local_key_monitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace zorlan::shell {

platform::KeyClass classify_qt_key(int qt_key, std::uint32_t native_virtual_key) {
  // Qt::Key_Shift is the same for both sides, so a right Shift is recognised only by its native
  // key.
  const platform::KeyClass native = platform::classify_keysym(native_virtual_key);
  if (native != platform::KeyClass::Other) {
    return native;
  }
  switch (qt_key) {
  case Qt::Key_Shift: // no native key to tell the side: the left one
    return platform::KeyClass::LeftShift;
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
  case Qt::Key_Meta:
  case Qt::Key_Super_L:
  case Qt::Key_Super_R:
  case Qt::Key_Hyper_L:
  case Qt::Key_Hyper_R:
  case Qt::Key_CapsLock:
  case Qt::Key_NumLock:
    return platform::KeyClass::Modifier;
  default:
    return platform::KeyClass::Other;
  }
}

QtLocalKeyMonitor::QtLocalKeyMonitor(platform::KeyReportCallback callback)
    : callback_(std::move(callback)) {
  QCoreApplication::instance()->installEventFilter(this);
}

QtLocalKeyMonitor::~QtLocalKeyMonitor() {
  // The application object may already be gone during shutdown.
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(this);
  }
}

bool QtLocalKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const auto report = tracker_.report(classify_qt_key(key->key(), key->nativeVirtualKey()),
                                        type == QEvent::KeyPress, key->isAutoRepeat());
    if (report) {
      callback_(report->kind, report->side, report->flag);
    }
  }
  // The base class returns false, so the event goes on to its receiver.
  return QObject::eventFilter(watched, event);
}

} // namespace zorlan::shell
