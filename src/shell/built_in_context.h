#pragma once

// The context built into the executable: its configuration, its window permissions and the
// embedded page's table.

#include "app/web/embedded_assets.h"

#include <optional>

namespace zorlan::shell {

// Builds the context on a thread of its own with a large stack, sparing the main thread's, and
// answers the page's table; nothing when building it failed.
std::optional<app::web::EmbeddedAssets> build_built_in_context();

} // namespace zorlan::shell
