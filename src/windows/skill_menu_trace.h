#pragma once

// One line tracing a step of the skill menu's window changes, with the pet window's geometry as
// it is at that moment (each value "some(...)", or "none" when it cannot be read). Only while
// tracing is on (core/tracing.h); the interface sends its own record of each step to the
// diagnostics intake.

#include <string_view>

namespace zorlan::app {
class App;
} // namespace zorlan::app

namespace zorlan::windows {

void log_pet_skill_menu_trace(const app::App& app, std::string_view trace_id,
                              std::string_view stage, bool open, std::string_view label,
                              std::string_view detail);

} // namespace zorlan::windows
