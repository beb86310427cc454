#pragma once

// The pointer as the whole desktop sees it, not only the application's windows.

namespace zorlan::platform {

class Pointer {
public:
  virtual ~Pointer() = default;
  // The primary button is down anywhere on the desktop.
  virtual bool primary_button_pressed() = 0;
  // The desktop's double-click interval in milliseconds; not finite or not positive when the
  // desktop does not say.
  virtual double double_click_interval_ms() = 0;
};

} // namespace zorlan::platform
