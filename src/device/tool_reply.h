#pragma once

// A device tool's answer as a command reply: the JSON it produced, or its error record.

#include "app/commands/reply.h"
#include "device/confinement.h"

#include <string>

namespace zorlan::device {

inline app::commands::Reply tool_reply(const FsResult<std::string>& result) {
  return result ? app::commands::resolve(*result)
                : app::commands::reject_record(result.error().to_json());
}

} // namespace zorlan::device
