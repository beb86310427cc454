#pragma once

// Events from native code to the pages: a name such as "settings://changed" and a JSON text.

#include "core/result.h"

#include <string>
#include <string_view>

namespace zorlan::platform {

class EventEmitter {
public:
  virtual ~EventEmitter() = default;
  virtual core::Status emit_all(std::string_view event, std::string payload_json) = 0;
  virtual core::Status emit_to(std::string_view label, std::string_view event,
                               std::string payload_json) = 0;
};

} // namespace zorlan::platform
