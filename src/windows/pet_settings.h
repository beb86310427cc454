#pragma once

// The pet scale as a setting: the change follows the settings change sequence (validate, save,
// store, relabel the tray, tell every window), then the pet window is resized.

#include "app/pet_mutation_result.h"
#include "app/settings.h"
#include "core/result.h"

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class PetWindowHooks;

// Stores `scale` as "petScale" (1.0 when not finite, else kept within [0.25, 1.8]), tells every
// window, then resizes the pet window around its stage's centre (later, when someone else holds
// the window now). Answers the current record; a failed write changes nothing, a failed resize
// keeps the stored scale and stays queued.
core::Result<app::Settings> set_pet_scale_inner(const app::App& app, app::AppState& state,
                                                PetWindowHooks& hooks, double scale);

// The command: the same, answered with the current pet mutation result.
core::Result<app::PetMutationResult> set_pet_scale(const app::App& app, app::AppState& state,
                                                   PetWindowHooks& hooks, double scale);

} // namespace zorlan::windows
