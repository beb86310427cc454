#pragma once

// Taking the pet off the desktop for an overlay.

#include "core/result.h"

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::wellness {

// Hides the pet window; a show still queued from an earlier decision no longer undoes it.
core::Status hide_pet_window(const app::App& app, app::AppState& state);

} // namespace zorlan::wellness
