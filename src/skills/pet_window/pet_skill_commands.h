#pragma once

// The pet page's skill commands for the pet window: the skill menu's resize and its cover, the
// prelayout this platform does without, and the timed-away Skill.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::core {
class Timers;
} // namespace zorlan::core

namespace zorlan::windows {
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::skills {

// `hooks` and `timers` (which runs the away deadlines on the main thread) must outlive the
// dispatcher.
core::Status bind_pet_skill_commands(app::commands::Dispatcher& dispatcher,
                                     windows::PetWindowHooks& hooks, core::Timers& timers);

} // namespace zorlan::skills
