#pragma once

// The one start-up sweep: what a killed run left behind in the application's folders. Beside the
// asset folders' leftovers (pet_assets/leftover_sweep.h) it takes the temporary copies of every
// state file, the imports' temporary copies in the pets' folders and the photos on their way
// in; the shell adds the installation's (an update's working folder beside it).
//
// Only names the writers themselves make are taken, links are removed as links and never
// followed, and only the application's own folders are entered. A temporary whose target a
// writer of this run has claimed (core/temporary_claims.h) is left alone, so the sweep may run
// while the writers already work.

#include "core/app_folders.h"
#include "core/no_follow_folder.h"
#include "core/result.h"

#include <functional>

namespace zorlan::app {

class App;

// Sweeps the state files' and imports' leftovers. Disk work: never on the main thread.
core::RemovalTally sweep_state_leftovers(const core::AppFolders& folders);

// Runs the whole sweep once on the blocking pool, `installation` last: the asset folders' gate
// is shut until it is done, and one line says what it freed.
void start_startup_sweep(App& app, std::function<core::RemovalTally()> installation = {});

} // namespace zorlan::app
