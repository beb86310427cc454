/*
 * Connects each subsystem's command group to the shell's one dispatcher. It first builds the few
 * things the groups share (a callback, a location provider, an overlay context and a channel
 * factory), then runs a list of small binding functions in order until one fails. What the
 * commands need is taken from the shell by reference, so the shell has to outlive their use.
 */
#include "shell/shell_command_bindings.h"

#include "app/commands/app_commands.h"
#include "ask/ask_commands.h"
#include "ask/report_commands.h"
#include "auth/auth_commands.h"
#include "device/assistant_download.h"
#include "device/device_commands.h"
#include "device/location_commands.h"
#include "device/program_tool_commands.h"
#include "device/upload_commands.h"
#include "diagnostics/diagnostics_commands.h"
#include "diagnostics/heartbeat_commands.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_delivery_binding.h"
#include "reminders/reminder_window_commands.h"
#include "shell/shell.h"
#include "skills/assistant_tutorial/run_commands.h"
#include "skills/assistant_tutorial/tutorial_commands.h"
#include "skills/cached_skill_assets_command.h"
#include "skills/pet_window/pet_skill_commands.h"
#include "skills/skill_tutorial/skill_tutorial_commands.h"
#include "updates/update_commands.h"
#include "wellness/system_lifecycle.h"
#include "wellness/wellness_commands.h"
#include "windows/main_window_presentation.h"
#include "windows/window_commands.h"

#include <QString>
#include <functional>
#include <string>

namespace zorlan::shell {

// Call this before release_overlay_timers(), because the overlay context below dereferences the
// timers that call resets. A failure undoes nothing: groups bound earlier stay on the dispatcher,
// and the caller ends the start-up with status 1.
core::Status ShellCommandBindings::bind(Shell& shell,
                                        const app::web::LocalFileScope& tutorial_media) {
  app::commands::Dispatcher& dispatcher = shell.dispatcher();
  // A sign-in's browser came back: the main window comes forward as on a second launch.
  auto main_window_forward = [&app = shell.app(), &skills = shell.skills()] {
    // The lambda captures the application and the skills themselves, not a local of this function,
    // so a copy kept by the sign-in commands still works after bind() has returned.
    windows::queue_main_window_presentation(app, skills);
  };
  device::LocationCommandOptions location_options;
  // Points at a member rather than a local, so the provider lives as long as this bindings object
  // and not just for this call.
  location_options.provider = &location_provider_;
  const wellness::OverlayContext overlay{shell.app(), shell.pet_window_hooks(), shell.skills(),
                                         *overlay_timers_};
  auto update_channel = [&windows = shell.windows()](const std::string& window,
                                                     const std::string& id) {
    // Builds a sink for one channel of one window on each call. Only the registry is captured; the
    // window and channel ids arrive as arguments and are converted to the registry's string type
    // here.
    return windows.channel_sink(QString::fromStdString(window), QString::fromStdString(id));
  };

  // Each entry captures this function's locals by reference, so the list must not be kept or run
  // after bind() returns. The wrappers also delay the work: an argument such as the tutorial's
  // start services is made only when its own entry runs.
  const std::function<core::Status()> binders[] = {
      [&] { return app::commands::bind_app_commands(dispatcher); },
      [&] { return auth::bind_auth_commands(dispatcher, main_window_forward); },
      [&] {
        return windows::bind_window_commands(dispatcher, shell.pet_window_hooks(), shell.skills());
      },
      [&] { return diagnostics::bind_heartbeat_commands(dispatcher); },
      [&] { return reminders::bind_reminder_commands(dispatcher, shell.reminder_services()); },
      [&] {
        return reminders::bind_reminder_delivery_commands(dispatcher, shell.delivery_services());
      },
      [&] {
        return reminders::bind_reminder_window_commands(dispatcher, shell.reminder_card_window());
      },
      [&] { return device::bind_device_commands(dispatcher); },
      [&] { return device::bind_program_tool_commands(dispatcher); },
      [&] { return device::bind_upload_commands(dispatcher); },
      [&] { return device::bind_assistant_download_command(dispatcher); },
      [&] { return device::bind_location_commands(dispatcher, location_options); },
      [&] { return skills::assistant_tutorial::bind_tutorial_commands(dispatcher); },
      [&] {
        return skills::assistant_tutorial::bind_run_commands(
            dispatcher, shell.skills().tutorial_start(tutorial_media));
      },
      [&] {
        return skills::bind_pet_skill_commands(dispatcher, shell.pet_window_hooks(),
                                               shell.skills().timers());
      },
      [&] { return skills::bind_skill_cursor_command(dispatcher, shell.skill_cursor()); },
      [&] {
        return skills::bind_skill_tutorial_commands(dispatcher, shell.skills().tutorial_geometry());
      },
      [&] { return skills::bind_cached_skill_assets_command(dispatcher); },
      [&] {
        return ask::bind_ask_commands(dispatcher, {shell.reminders(), shell.keys(), shell.ask(),
                                                   shell.pet_window_hooks(), shell.skills(),
                                                   shell.edge_resize()});
      },
      [&] { return ask::bind_report_commands(dispatcher, shell.reports(), shell.ask()); },
      [&] { return diagnostics::bind_diagnostics_commands(dispatcher); },
      [&] { return updates::bind_update_commands(dispatcher, shell.updates(), update_channel); },
      [&] { return wellness::bind_wellness_commands(dispatcher, overlay); },
      [&] { return wellness::bind_system_lifecycle_commands(dispatcher, shell.input_idle()); },
  };
  // Array order is binding order. If the third entry, the window commands, fails, the application
  // and sign-in commands are already bound and the heartbeat entry and those after it never run.
  for (const auto& bind_group : binders) {
    if (auto bound = bind_group(); !bound) {
      return bound;
    }
  }
  return {};
}

} // namespace zorlan::shell
