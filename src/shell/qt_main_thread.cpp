/*
 * Queues tasks on the application object's event loop, and keeps one process-wide gate that every
 * instance hands out and stop_all_calls() closes.
 */
#include "shell/qt_main_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace zorlan::shell {
namespace {

const std::shared_ptr<core::MainThreadGate>& gui_gate() {
  static const auto gate = std::make_shared<core::MainThreadGate>();
  return gate;
}

} // namespace

void QtMainThread::post(std::function<void()> task) {
  // Queued even when the caller is already on the GUI thread, so the task never runs inside
  // post().
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

bool QtMainThread::is_current() const {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtMainThread::stop_all_calls() {
  gui_gate()->close();
}

std::shared_ptr<core::MainThreadGate> QtMainThread::call_gate() const {
  return gui_gate();
}

} // namespace zorlan::shell
