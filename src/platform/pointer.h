#pragma once

// The pointer as the whole desktop sees it, not only the application's windows.

#include "platform/geometry.h"

#include <optional>

namespace zorlan::platform {

class Pointer {
public:
  virtual ~Pointer() = default;
  // The primary button is down anywhere on the desktop.
  virtual bool primary_button_pressed() = 0;
  // The desktop's double-click interval in milliseconds; not finite or not positive when the
  // desktop does not say.
  virtual double double_click_interval_ms() = 0;
  // Where the pointer is on the desktop; none when it cannot be read.
  virtual std::optional<PhysicalPosition> position() = 0;
  // How far, in logical pixels, a pointer travels with the button down before a press counts
  // as a drag rather than a click.
  virtual int drag_start_distance() = 0;
};

} // namespace zorlan::platform
