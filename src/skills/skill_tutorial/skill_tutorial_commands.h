#pragma once

// The skill tutorial's commands: the presentation and the hand-off finish for the main page,
// and the pet page's acknowledgement and close, and the main page's cancel.

#include "core/result.h"
#include "skills/skill_tutorial/geometry_close.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::skills {

// `services` must outlive the dispatcher.
core::Status bind_skill_tutorial_commands(app::commands::Dispatcher& dispatcher,
                                          const TutorialGeometryServices& services);

} // namespace zorlan::skills
