#pragma once

// The context built into the executable: its configuration, its window permissions and the
// embedded page's table.

#include "app/web/embedded_assets.h"
#include "core/result.h"

namespace zorlan::shell {

// Builds the context on a thread of its own with a large stack, sparing the main thread's, and
// answers the page's table, or why building it failed.
core::Result<app::web::EmbeddedAssets> build_built_in_context();

} // namespace zorlan::shell
