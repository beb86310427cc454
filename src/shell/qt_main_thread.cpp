#include "shell/qt_main_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace zorlan::shell {

void QtMainThread::post(std::function<void()> task) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

bool QtMainThread::is_current() const {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace zorlan::shell
