#pragma once

#include "diagnostics/app_heartbeat.h"
#include "windows/window_event_hooks.h"

namespace zorlan::diagnostics {

// The window-event handler's first step at the sleep boundary: the recorder's own.
class RecorderPowerBoundary final : public windows::AppHeartbeatPowerBoundary {
public:
  explicit RecorderPowerBoundary(app::App& app) : app_(app) {}
  void record_app_heartbeat_power_boundary(bool will_sleep) override {
    diagnostics::record_app_heartbeat_power_boundary(app_, will_sleep);
  }

private:
  app::App& app_;
};

} // namespace zorlan::diagnostics
