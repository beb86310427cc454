#pragma once

// The commands through which the pages start a run, report the user's actions and read the
// run's state.

#include "core/result.h"
#include "skills/assistant_tutorial/steps.h"

#include <string_view>

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::skills::assistant_tutorial {

struct StartServices;

inline constexpr const char* kActionUnavailable = "Tutorial action unavailable to this window";

// Whether the window labelled `window` may send `action`. "timer" and "reminder-exited" come
// from the native side only.
bool window_may_send(std::string_view window, Action action);

// `services` must outlive the dispatcher.
core::Status bind_run_commands(app::commands::Dispatcher& dispatcher,
                               const StartServices& services);

} // namespace zorlan::skills::assistant_tutorial
