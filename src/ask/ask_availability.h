#pragma once

// Whether Ask is offered at all, as the main window's interface declares it, and whether the Ask
// shortcut can be heard.

#include "core/result.h"

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::platform {
class KeyMonitor;
}

namespace zorlan::ask {

// The reminders treat the system as inactive while Ask is unavailable, so they hear of every
// declaration.
class ReminderCapability {
public:
  virtual ~ReminderCapability() = default;
  virtual void handle_capability_change(app::App& app) = 0;
};

// Until the reminders are built there is no timer to re-arm.
class NoReminderCapability final : public ReminderCapability {
public:
  void handle_capability_change(app::App&) override {}
};

// Stores the availability, refreshes the native state and tells the reminders, on every call.
// Answers whether the flag changed, or the refresh's error (the flag keeps its new value).
core::Result<bool> set_ask_shortcut_available(app::App& app, app::AppState& state,
                                              ReminderCapability& reminders, bool available);

// Whether key presses can be watched system-wide. There is no permission to ask the user for,
// so `prompt` shows nothing.
bool get_ask_shortcut_permission(platform::KeyMonitor& keys, bool prompt);

} // namespace zorlan::ask
