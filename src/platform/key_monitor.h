#pragma once

// Key presses watched for the Ask shortcut, across the whole desktop where the session allows.

#include <cstdint>
#include <functional>

namespace zorlan::platform {

// One report: kind 0 a Shift key went down, 1 it came up (side 0 left, 1 right); 2 another key
// went down (flag 1 for an auto-repeat); 3 another modifier changed. Never a key code or text.
using KeyReportCallback = std::function<void(std::uint32_t kind, std::uint32_t side,
                                             std::uint32_t flag)>;

class KeyMonitor {
public:
  virtual ~KeyMonitor() = default;
  // Whether this session lets the application watch key presses system-wide. Nothing can
  // grant it at run time, so there is nothing to ask the user.
  virtual bool global_available() = 0;
  // Reports every key action once, on the main thread, for the rest of the process. A second
  // call does nothing.
  virtual void start(KeyReportCallback callback) = 0;
};

} // namespace zorlan::platform
