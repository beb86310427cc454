#pragma once

// Showing, hiding and resizing the pet as settings: each change follows the settings change
// sequence (validate, save, store, relabel the tray, tell every window).

#include "app/settings.h"
#include "core/result.h"

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

// Flips "petEnabled"; answers the new record, or the poisoned-lock text or the file's error
// (nothing changes then).
core::Result<app::Settings> toggle_pet_inner(const app::App& app, app::AppState& state);

// Stores `scale` as "petScale" (1.0 when not finite, else kept within [0.25, 1.8]); answers
// the new record, or the poisoned-lock text or the file's error (nothing changes then).
core::Result<app::Settings> set_pet_scale_inner(const app::App& app, app::AppState& state,
                                                double scale);

} // namespace zorlan::windows
