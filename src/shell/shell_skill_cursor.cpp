/*
 * Wires the skill cursor overlay to its X11 panel, pointer and timers; a pet window whose
 * visibility query yields no value counts as not visible.
 */
#include "shell/shell_skill_cursor.h"

#include "app/app.h"
#include "windows/pet_placement.h"

namespace zorlan::shell {

ShellSkillCursor::ShellSkillCursor(app::App& app, windows::PetWindowHooks& hooks,
                                   platform::Pointer& pointer)
    : overlay_(desktop_, pointer, timers_,
               [&app] {
                 auto visible = app.window_system().is_visible(windows::kPetWindowLabel);
                 return visible && *visible;
               }),
      services_{app, hooks, overlay_} {}

} // namespace zorlan::shell
