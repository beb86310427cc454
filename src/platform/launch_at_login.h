#pragma once

// The desktop's per-user "start at login" registration of this application.

#include "core/result.h"

#include <string>
#include <vector>

namespace zorlan::platform {

class LaunchAtLogin {
public:
  virtual ~LaunchAtLogin() = default;

  // Whether the desktop starts the application at login.
  virtual core::Result<bool> is_enabled() = 0;
  // Registers the application with its current program and arguments.
  virtual core::Status enable() = 0;
  // Removes the registration.
  virtual core::Status disable() = 0;
  // The program and arguments the registration starts, program first; an error text when the
  // registration cannot be read, cannot be parsed, or starts some other program.
  virtual core::Result<std::vector<std::string>> registered_arguments() = 0;
  // Whether the registration starts another copy of this application (a build run in place,
  // say) that this copy, the installed one, should take over with enable().
  virtual bool registration_belongs_to_another_copy() { return false; }
};

} // namespace zorlan::platform
