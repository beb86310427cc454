#pragma once

// Reads the target the main window starts a run with: an object with exactly the ten keys, or
// an array of the ten values in order. A missing, repeated or unknown key refuses the whole
// target; the contents are checked by the start, not here.

#include "core/json.h"
#include "skills/assistant_tutorial/snapshot.h"

namespace zorlan::skills::assistant_tutorial {

// Throws core::json::ReadError.
Target read_target(const core::json::Value& v);

} // namespace zorlan::skills::assistant_tutorial
