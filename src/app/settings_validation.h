#pragma once

#include "app/settings.h"

namespace zorlan::app {

// The normalisation every settings record passes before it is stored or written.
// Never fails; idempotent.
Settings validate_settings(Settings settings);

} // namespace zorlan::app
