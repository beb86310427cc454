#pragma once

// The interval cut every 300 seconds, on timers that run their callbacks on the main thread.
// Each cut arms the next one after it ran, so the cuts drift by the time each one takes.

#include "core/timers.h"

#include <chrono>
#include <memory>

namespace zorlan::app {
class App;
}

namespace zorlan::diagnostics {

inline constexpr std::chrono::milliseconds kHeartbeatInterval{300'000};

class AppHeartbeatIntervalCuts {
public:
  AppHeartbeatIntervalCuts(app::App& app, core::Timers& timers);
  ~AppHeartbeatIntervalCuts(); // cancels the pending cut
  AppHeartbeatIntervalCuts(const AppHeartbeatIntervalCuts&) = delete;
  AppHeartbeatIntervalCuts& operator=(const AppHeartbeatIntervalCuts&) = delete;

private:
  void arm();

  app::App& app_;
  core::Timers& timers_;
  core::TimerId pending_ = 0;
};

// Restores the recorder from its file, announces its pending samples and then starts the
// interval cuts; null when the recorder could not be restored (its lock was poisoned).
std::unique_ptr<AppHeartbeatIntervalCuts> initialize_app_heartbeat(app::App& app,
                                                                   core::Timers& timers);

} // namespace zorlan::diagnostics
