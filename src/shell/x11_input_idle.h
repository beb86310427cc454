#pragma once

// The desktop's idle time from the X server's screen saver extension, which counts input from
// every client. A Wayland session's X server sees only its own clients, so there it is unknown.

#include "platform/input_idle.h"

namespace zorlan::shell {

class X11InputIdle final : public platform::InputIdle {
public:
  double seconds_since_last_input() override;
};

} // namespace zorlan::shell
