#pragma once

// The main-thread step that brings the reminder card window in line with what is due: reports
// the demand, tells the pages and shows, hides or closes the window
// (MainThreadDeliveryRefresh in reminder_delivery_refresh.h).

namespace zorlan::reminders {

class DeliveryWindowRefresh {
public:
  virtual ~DeliveryWindowRefresh() = default;
  // Runs on the main thread only.
  virtual void refresh_on_main_thread() = 0;
};

} // namespace zorlan::reminders
