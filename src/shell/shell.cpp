#include "shell/shell.h"

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/locale_config.h"
#include "shell/registry_windows.h"
#include "wellness/system_lifecycle.h"

#include <QCoreApplication>
#include <utility>

namespace zorlan::shell {
namespace {

// The window registry delivers events to the pages and retitles the panel windows; the window
// system reaches the windows and the monitors.
app::AppServices with_windows(app::AppServices services, WindowRegistry& windows,
                              QtWindowSystem& window_system, platform::PetPanel& pet_panel,
                              app::commands::CommandPools& lanes, platform::Dialogs& dialogs,
                              platform::Clipboard& clipboard, core::Timers& timers) {
  services.events = &windows;
  services.window_titles = &windows;
  services.window_system = &window_system;
  services.pet_panel = &pet_panel;
  services.blocking = &lanes.short_work;
  services.dialogs = &dialogs;
  services.clipboard = &clipboard;
  services.timers = &timers;
  services.waits = &lanes.waits;
  services.transfer = &lanes.transfer;
  services.heavy = &lanes.heavy;
  return services;
}

} // namespace

Shell::Shell(app::AppServices services, std::filesystem::path resources)
    : dialogs_(windows_,
               [this] {
                 return std::string(app::locale_config::folder_dialog_title(
                     app::locale_config::native_locale(app_.state())));
               }),
      pet_surface_([this](std::string_view label) { return window_system_.window_of(label); }),
      pet_panel_(pet_surface_, window_system_),
      // The lanes are built a few members later; the application posts to them only once
      // the shell runs, and they finish their tasks before the application goes.
      app_(with_windows(std::move(services), windows_, window_system_, pet_panel_, pools_, dialogs_,
                        clipboard_, timers_)),
      renderer_recovery_(windows_, app_.clock()), pet_hooks_(app_),
      skills_(app_, pet_hooks_, tutorial_reminders_,
              [this](std::string_view label) { return window_system_.window_of(label); }),
      dispatcher_(app_, pools_.runtime, app::commands::command_table(), &pools_.short_work,
                  &pools_.transfer),
      plugins_(*this, [this] { restart(); }), resources_(std::move(resources)) {
  pools_.attach(dispatcher_);
  attach_registry_windows(windows_, window_system_);
  dispatcher_.run_disk_commands_on(pools_.short_work, window_system_.main_thread());
  pet_hooks_.attach_reminders(scheduler_);
  pet_hooks_.attach_skill_cursor(skill_cursor_.overlay());
  delivery_window_.attach({pet_hooks_, tutorial_, scheduler_});
}

void Shell::follow_system_state(std::string_view) {
  app_.blocking_pool().post([this] {
    std::optional<app::SystemState> now;
    if (auto lifecycle = app_.state().wellness_system_state.lock()) {
      now = (*lifecycle)->state();
    }
    if (now) {
      scheduler_.handle_system_state_change(wellness::system_state_text(*now));
    }
  });
}

void Shell::restart() {
  // The new process must become the running instance, not hand over to this one: it starts
  // once this one has let go of everything it holds (the instance socket, the web engine's
  // ports), after the event loop and the windows are gone.
  single_instance_.close();
  relaunch_ = executable_path_.toStdString();
  QCoreApplication::exit(0);
}

} // namespace zorlan::shell
