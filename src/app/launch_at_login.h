#pragma once

// Launch at login: the setting "launchAtStartup" mirrors the desktop's registration. A new
// installation, and one whose settings predate the default, switch it on once
// ("launchAtStartupMigrationVersion" 1); after that the registration is the truth at every
// start, and only the user changes it, through set_launch_at_startup.

#include "app/pet_mutation_result.h"
#include "core/result.h"

namespace zorlan::app {

class App;
struct AppState;

// Start-up: applies the default when either flag is set, otherwise makes the setting follow the
// registration. Every failure is one "[startup] ..." line; start-up never stops for it.
void initialize_launch_at_startup(const App& app, AppState& state, bool fresh_install,
                                  bool migration_pending);

// The command: registers or unregisters first, then records the state the desktop reports.
core::Result<PetMutationResult> set_launch_at_startup(const App& app, AppState& state,
                                                      bool enabled);

} // namespace zorlan::app
