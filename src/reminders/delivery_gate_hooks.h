#pragma once

// How the two gates of delivery tell the reminders that they moved: Ask's availability and the
// system's lock and sleep state. Each disarms the timer, refreshes the card and re-arms only
// when delivery may happen again.

#include <string_view>

namespace zorlan::reminders {

class DeliveryGateHooks {
public:
  virtual ~DeliveryGateHooks() = default;
  virtual void handle_capability_change() = 0;
  // "active", "locked" or "sleeping".
  virtual void handle_system_state_change(std::string_view state) = 0;
};

} // namespace zorlan::reminders
