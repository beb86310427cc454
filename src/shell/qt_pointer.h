#pragma once

// The pointer through the X server, falling back to what Qt saw over our own windows.

#include "platform/pointer.h"

namespace zorlan::shell {

// On the GUI thread.
class QtPointer final : public platform::Pointer {
public:
  bool primary_button_pressed() override;
  double double_click_interval_ms() override;
  std::optional<platform::PhysicalPosition> position() override;
  int drag_start_distance() override;
};

} // namespace zorlan::shell
