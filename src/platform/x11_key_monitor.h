#pragma once

#include "platform/key_monitor.h"

#include <mutex>

namespace zorlan::platform {

// On X11 every client may read the raw key events of XInput 2.1; a Wayland session (or a
// server without the extension) offers no such thing.
class X11KeyMonitor final : public KeyMonitor {
public:
  bool global_available() override;

private:
  std::once_flag checked_;
  bool available_ = false;
};

} // namespace zorlan::platform
