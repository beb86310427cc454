#pragma once

// How long the user has left the keyboard and pointer alone, as the desktop counts it.

namespace zorlan::platform {

class InputIdle {
public:
  virtual ~InputIdle() = default;
  // Seconds since the last input of any kind; negative or not finite when the desktop cannot
  // tell. On the main thread.
  virtual double seconds_since_last_input() = 0;
};

} // namespace zorlan::platform
