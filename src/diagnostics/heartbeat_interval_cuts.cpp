/*
 * Records an interval heartbeat on a timer whose callback schedules its own successor. The
 * starting function restores the recorder first, so no cut is armed on a failed restore.
 */
#include "diagnostics/heartbeat_interval_cuts.h"

#include "diagnostics/app_heartbeat.h"

namespace zorlan::diagnostics {

AppHeartbeatIntervalCuts::AppHeartbeatIntervalCuts(app::App& app, core::Timers& timers)
    : app_(app), timers_(timers) {
  arm();
}

AppHeartbeatIntervalCuts::~AppHeartbeatIntervalCuts() {
  // The callback captures `this`, so it must not stay scheduled once the object is gone.
  timers_.cancel(pending_);
}

void AppHeartbeatIntervalCuts::arm() {
  pending_ = timers_.schedule(kHeartbeatInterval, [this] {
    record_app_heartbeat_interval(app_);
    arm();
  });
}

std::unique_ptr<AppHeartbeatIntervalCuts> initialize_app_heartbeat(app::App& app,
                                                                   core::Timers& timers) {
  if (!restore_app_heartbeat(app)) {
    return nullptr;
  }
  return std::make_unique<AppHeartbeatIntervalCuts>(app, timers);
}

} // namespace zorlan::diagnostics
