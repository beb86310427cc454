#pragma once

// Key presses watched across the whole desktop (the Ask shortcut).

namespace zorlan::platform {

class KeyMonitor {
public:
  virtual ~KeyMonitor() = default;
  // Whether this session lets the application watch key presses system-wide. Nothing can
  // grant it at run time, so there is nothing to ask the user.
  virtual bool global_available() = 0;
};

} // namespace zorlan::platform
