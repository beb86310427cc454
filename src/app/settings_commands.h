#pragma once

// The interface's settings commands. Each answers a value or an error text that the dispatcher
// hands back as the rejection of the call.

#include "app/pet_mutation_result.h"
#include "app/settings.h"
#include "core/result.h"

#include <string_view>

namespace zorlan::app {

class App;
struct AppState;

// The current record (the dispatcher answers its interface view).
core::Result<Settings> get_settings(AppState& state);

// Stores the given record, less the five fields only the application changes; answers the
// validated record.
core::Result<Settings> save_settings(const App& app, AppState& state, Settings given);

// Stores the displayable locale of `locale` and marks the locale chosen.
core::Result<PetMutationResult> set_locale(const App& app, AppState& state,
                                           std::string_view locale);

// Clears "onboardingEligible".
core::Result<PetMutationResult> complete_onboarding(const App& app, AppState& state);

} // namespace zorlan::app
