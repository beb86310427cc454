#pragma once

// Whether anyone can see a break: the session's lock and the machine's sleep, reduced to one
// state that the pages and the reminders follow, and how long the user has been idle.

#include "app/owner_records.h"
#include "core/result.h"
#include "windows/window_event_hooks.h"

#include <functional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
namespace commands {
class Dispatcher;
}
} // namespace zorlan::app

namespace zorlan::platform {
class InputIdle;
}

namespace zorlan::wellness {

// "active", "locked" or "sleeping".
std::string_view system_state_text(app::SystemState state);

// Re-plans what depends on the state; called with the lifecycle lock free.
using SystemStateFollower = std::function<void(std::string_view state)>;

// Applies one change. When the derived state moved: a power event for sleep and wake, then
// "wellness://system-state-changed", then the follower, which is told even when an emit failed.
void update_wellness_system_state(app::App& app, windows::WellnessLifecycleChange change,
                                  const SystemStateFollower& follower);

// {"available","idleMs"} from the desktop's idle seconds: whole milliseconds, saturated.
std::string recent_input_activity_json(double idle_seconds);

// get_wellness_system_state, set_wellness_preferences and get_recent_input_activity.
core::Status bind_system_lifecycle_commands(app::commands::Dispatcher& dispatcher,
                                            platform::InputIdle& idle);

} // namespace zorlan::wellness
