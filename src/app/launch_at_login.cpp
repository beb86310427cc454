#include "app/launch_at_login.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "app/startup/launch_arguments.h"
#include "core/log.h"

#include <algorithm>
#include <string>

namespace zorlan::app {
namespace {

constexpr std::string_view kArea = "startup";

// The registration's state after asking for `wanted`: callers record what the desktop
// reports, not what was asked.
core::Result<bool> write_system_launch_at_startup(const App& app, bool wanted) {
  platform::LaunchAtLogin& service = app.launch_at_login();
  auto current = service.is_enabled();
  if (!current || *current == wanted) {
    return current;
  }
  if (auto changed = wanted ? service.enable() : service.disable(); !changed) {
    return core::err(changed.error());
  }
  return service.is_enabled();
}

// Rewrites the registration with this copy's program; an entry that cannot be rewritten stays
// as it is and counts as enabled.
bool rewrite_registration(platform::LaunchAtLogin& service) {
  if (auto rewritten = service.enable(); !rewritten) {
    core::log_error(kArea, "failed to migrate enabled autostart entry", rewritten.error());
    return true;
  }
  auto now = service.is_enabled();
  if (!now) {
    core::log_error(kArea, "failed to migrate enabled autostart entry", now.error());
    return true;
  }
  return *now;
}

// Entries written before "--autostart" existed would show the main window at login, and an
// entry of another copy of the application (a build run in place) would start that copy
// instead of the installed one: both are rewritten. Never fails: an entry that cannot be
// inspected or rewritten is left as it is and counts as enabled.
bool refresh_legacy_autostart_registration(const App& app, bool enabled) {
  if (!enabled) {
    return false;
  }
  platform::LaunchAtLogin& service = app.launch_at_login();
  if (service.registration_belongs_to_another_copy()) {
    return rewrite_registration(service);
  }
  auto arguments = service.registered_arguments();
  if (!arguments) {
    core::log_error(kArea, "failed to inspect enabled autostart entry", arguments.error());
    return true;
  }
  if (std::ranges::find(*arguments, std::string(kAutostartArgument)) != arguments->end()) {
    return true;
  }
  return rewrite_registration(service);
}

// A failed enabling leaves the version at 0, so the next start tries again.
void apply_default(const App& app, AppState& state) {
  bool enabled = false;
  if (auto written = write_system_launch_at_startup(app, true)) {
    enabled = refresh_legacy_autostart_registration(app, *written);
  } else {
    core::log_error(kArea, "failed to enable default autostart", written.error());
  }

  auto writer = state.state_writer.lock();
  if (!writer) {
    core::log_error(kArea, "failed to lock settings writer for initial autostart",
                    core::kPoisonedLock);
    return;
  }
  SettingsWrite write;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      core::log_error(kArea, "failed to lock settings for initial autostart", core::kPoisonedLock);
      return;
    }
    Settings& current = **settings;
    current.launch_at_startup = enabled;
    if (enabled) {
      current.launch_at_startup_migration_version = 1;
    }
    write = SettingsWrite::queue(app, current);
  }
  writer.reset();
  // Memory keeps the change even when the file does not take it.
  write.behind(kArea, "failed to persist initial autostart setting");
}

void follow_system(const App& app, AppState& state) {
  auto read = app.launch_at_login().is_enabled();
  if (!read) {
    core::log_error(kArea, "failed to read system autostart setting", read.error());
    return;
  }
  const bool enabled = refresh_legacy_autostart_registration(app, *read);

  auto writer = state.state_writer.lock();
  if (!writer) {
    core::log_error(kArea, "failed to lock settings writer for autostart sync",
                    core::kPoisonedLock);
    return;
  }
  SettingsWrite write;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      core::log_error(kArea, "failed to lock settings for autostart sync", core::kPoisonedLock);
      return;
    }
    Settings& current = **settings;
    if (current.launch_at_startup == enabled) {
      return;
    }
    current.launch_at_startup = enabled;
    write = SettingsWrite::queue(app, current);
  }
  writer.reset();
  write.behind(kArea, "failed to persist autostart setting");
}

} // namespace

void initialize_launch_at_startup(const App& app, AppState& state, bool fresh_install,
                                  bool migration_pending) {
  if (fresh_install || migration_pending) {
    apply_default(app, state);
  } else {
    follow_system(app, state);
  }
}

core::Result<PetMutationResult> set_launch_at_startup(const App& app, AppState& state,
                                                      bool enabled) {
  // The desktop first: the setting records the state it reports afterwards.
  auto registered = write_system_launch_at_startup(app, enabled);
  if (!registered) {
    return core::err(registered.error());
  }
  if (auto changed = update_settings(app, state,
                                     [&](Settings& s) {
                                       s.launch_at_startup = *registered;
                                       s.launch_at_startup_migration_version = 1;
                                     });
      !changed) {
    return core::err(changed.error());
  }
  return current_pet_mutation_result(state);
}

} // namespace zorlan::app
