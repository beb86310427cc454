#pragma once

// What the pet window's own code asks of the skill cursor, on the main thread: the panel made
// while the window is created, and the system cursor given back when the pet page loads.

#include "core/result.h"

#include <optional>
#include <string>

namespace zorlan::app {
struct AppState;
} // namespace zorlan::app

namespace zorlan::skills {

class SkillCursorOverlay;

// True once the panel exists: creating the pet window needs this to succeed, and the panel is
// shown and hidden later, so its visibility now says nothing.
bool prepare_pet_window_cursor_panel(SkillCursorOverlay& overlay);

// Without a kind, restores the system cursor. A kind only starts the install at the pet's
// scale: waiting for it here would need a nested event loop, so callers that need the answer
// use the command.
core::Status set_pet_window_cursor(SkillCursorOverlay& overlay, app::AppState& state,
                                   const std::optional<std::string>& kind);

} // namespace zorlan::skills
