#pragma once

// Timers whose callbacks run on the GUI thread. Pending ones are dropped with this object, so
// a callback never outlives what it refers to, and none of them ever waits for the GUI thread.

#include "core/timers.h"

#include <QObject>
#include <map>

class QTimer;

namespace zorlan::shell {

// On the GUI thread only.
class QtMainThreadTimers final : public core::Timers {
public:
  QtMainThreadTimers();
  ~QtMainThreadTimers() override;

  core::TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
  bool cancel(core::TimerId id) override;

private:
  QObject context_;
  std::map<core::TimerId, QTimer*> pending_;
  core::TimerId next_id_ = 1;
};

} // namespace zorlan::shell
