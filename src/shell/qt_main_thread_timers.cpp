/*
 * Runs each callback from a single-shot QTimer, while pending_ maps ids to the timers that have
 * neither fired nor been cancelled.
 */
#include "shell/qt_main_thread_timers.h"

#include <QTimer>

namespace zorlan::shell {

QtMainThreadTimers::QtMainThreadTimers() = default;

// The timers are children of context_ and go with it, unfired.
QtMainThreadTimers::~QtMainThreadTimers() = default;

core::TimerId QtMainThreadTimers::schedule(std::chrono::milliseconds delay,
                                           std::function<void()> callback) {
  const core::TimerId id = next_id_++;
  auto* timer = new QTimer(&context_);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, &context_,
                   [this, id, timer, callback = std::move(callback)] {
                     // Forgotten before the callback runs, so a cancel() of this id from inside it
                     // finds nothing and returns false.
                     pending_.erase(id);
                     // Deferred because the timer is still emitting the signal that runs this
                     // lambda.
                     timer->deleteLater();
                     callback();
                   });
  pending_[id] = timer;
  timer->start(delay);
  return id;
}

bool QtMainThreadTimers::cancel(core::TimerId id) {
  auto found = pending_.find(id);
  if (found == pending_.end()) {
    return false;
  }
  found->second->stop();
  found->second->deleteLater();
  pending_.erase(found);
  return true;
}

} // namespace zorlan::shell
