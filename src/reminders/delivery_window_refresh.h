#pragma once

// The main-thread step that brings the reminder card window in line with what is due: reports
// the demand, tells the pages and shows, hides or closes the window. Its owner is the card
// window; until it exists nothing is shown.

namespace zorlan::reminders {

class DeliveryWindowRefresh {
public:
  virtual ~DeliveryWindowRefresh() = default;
  // Runs on the main thread only.
  virtual void refresh_on_main_thread() = 0;
};

class NoDeliveryWindow final : public DeliveryWindowRefresh {
public:
  void refresh_on_main_thread() override {}
};

} // namespace zorlan::reminders
