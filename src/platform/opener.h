#pragma once

// Opens a URL with the system's default application (browser, mail program).

#include "core/result.h"

#include <string_view>

namespace zorlan::platform {

class Opener {
public:
  virtual ~Opener() = default;
  // Hands the URL to the desktop and returns at once.
  virtual core::Status open_url(std::string_view url) = 0;
  // A file:// URL of a file to show the user. Waits a moment to hear whether the desktop has
  // an application for it, so that a desktop without one is said so; never on the main
  // thread. Without a way to hear it, as open_url.
  virtual core::Status open_file(std::string_view url) { return open_url(url); }
};

} // namespace zorlan::platform
