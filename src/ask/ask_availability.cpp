#include "ask/ask_availability.h"

#include "app/app_state.h"
#include "ask/ask_native_state.h"
#include "platform/key_monitor.h"

namespace zorlan::ask {

core::Result<bool> set_ask_shortcut_available(app::App& app, app::AppState& state,
                                              ReminderCapability& reminders, bool available) {
  const bool was_available = state.ask_shortcut_available.exchange(available);
  auto refreshed = refresh_ask_native_state(app, state);
  // The flag has changed whatever the tray did, so the reminders hear of it even then: their
  // timer must not stay armed for a system that just went inactive.
  reminders.handle_capability_change(app);
  if (!refreshed) {
    return core::err(refreshed.error());
  }
  return was_available != available;
}

bool get_ask_shortcut_permission(platform::KeyMonitor& keys, bool /*prompt*/) {
  return keys.global_available();
}

} // namespace zorlan::ask
