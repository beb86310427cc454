#pragma once

// Closing a skill tutorial's pet geometry later: one retrying close task per presentation, the
// close that stays pending once that task gives up, its re-arming, and the two deadlines that
// close a presentation nobody finished. Waits are timers; the close itself runs on the main
// thread, reached from the blocking pool.

#include "core/result.h"

#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::skills {

// What the close tasks reach; both outlive every timer the application runs. The state is
// looked up when used: the commands are bound before start-up registers it.
struct TutorialGeometryServices {
  const app::App& app;
  windows::PetWindowHooks& hooks;
  app::AppState& state() const;
};

// Asks for the close of that presentation's geometry and starts a task unless one already
// works on it. False when that presentation owns no geometry.
core::Result<bool> schedule_pet_skill_tutorial_geometry_close(const TutorialGeometryServices& s,
                                                              const std::string& correlation_id);

// The acknowledgement deadline and the overall one, for a presentation that opened geometry.
void schedule_pet_skill_tutorial_geometry_timeouts(const TutorialGeometryServices& s,
                                                   const std::string& correlation_id);

// Forgets the pending close when it is for `correlation_id`.
void clear_pet_skill_tutorial_geometry_close_pending(app::AppState& state,
                                                     std::string_view correlation_id);

// Starts a new task for a pending close whose task stopped retrying.
void retry_pending_pet_skill_tutorial_geometry_close(const TutorialGeometryServices& s);

} // namespace zorlan::skills
