#pragma once

// Opens a URL with the system's default application (browser, mail program).

#include <string_view>

#include "core/result.h"

namespace zorlan::platform {

class Opener {
public:
  virtual ~Opener() = default;
  virtual core::Status open_url(std::string_view url) = 0;
};

} // namespace zorlan::platform
