#pragma once

// Everything the application holds for one run, built in the order each piece needs the others
// and torn down in reverse: the windows and the desktop, the application state, the
// subsystems' long-lived parts, the dispatcher and its lanes.

#include "app/app.h"
#include "app/commands/command_pools.h"
#include "app/commands/dispatcher.h"
#include "ask/ask_window_state.h"
#include "ask/report_window.h"
#include "core/timers.h"
#include "reminders/reminder_card_window.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_delivery_binding.h"
#include "reminders/reminder_delivery_refresh.h"
#include "reminders/reminder_scheduler.h"
#include "shell/executable_paths.h"
#include "shell/plugin_commands.h"
#include "shell/qt_clipboard.h"
#include "shell/qt_folder_dialog.h"
#include "shell/qt_pet_panel_surface.h"
#include "shell/qt_pointer.h"
#include "shell/qt_renderer_recovery.h"
#include "shell/qt_window_edge_resize.h"
#include "shell/qt_window_system.h"
#include "shell/shell_context.h"
#include "shell/shell_key_monitor.h"
#include "shell/shell_pet_window_hooks.h"
#include "shell/shell_reminder_links.h"
#include "shell/shell_skill_cursor.h"
#include "shell/shell_skills.h"
#include "shell/shell_updates.h"
#include "shell/single_instance.h"
#include "shell/window_registry.h"
#include "shell/x11_input_idle.h"
#include "updates/update_service.h"
#include "windows/pet_snapshot_leases.h"

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::shell {

class ExitController;

class Shell final : public ShellContext {
public:
  Shell(app::AppServices services, std::filesystem::path resources);

  app::App& app() override { return app_; }
  app::commands::Dispatcher& dispatcher() override { return dispatcher_; }
  PluginCommands& plugins() override { return plugins_; }
  WindowRegistry& windows() override { return windows_; }
  QtPetPanelSurface& pet_surface() override { return pet_surface_; }
  windows::PetWindowHooks& pet_window_hooks() override { return pet_hooks_; }
  ask::AskWindowState& ask() override { return ask_; }
  ask::ReportWindows& reports() override { return reports_; }
  ask::ReminderCapability& reminders() { return reminder_capability_; }
  ShellSkills& skills() override { return skills_; }
  platform::KeyMonitor& keys() override { return keys_; }
  updates::UpdateService& updates() override { return updates_; }
  // Off the GUI thread: a worker may hold the reminders' lock across a file write. Each task
  // reads the state when it runs, so tasks that overtake each other on the pool still leave the
  // timer as the latest state wants.
  void follow_system_state(std::string_view) override;
  platform::InputIdle& input_idle() { return input_idle_; }
  reminders::ReminderServices reminder_services() { return {scheduler_, tutorial_}; }
  reminders::DeliveryCommandServices delivery_services() {
    return {reminder_services(), pet_hooks_, skills_};
  }
  platform::WindowEdgeResize& edge_resize() { return edge_resize_; }
  const skills::SkillCursorServices& skill_cursor() const { return skill_cursor_.services(); }
  reminders::ReminderCardWindow& reminder_card_window() override { return card_window_; }
  const std::filesystem::path& resources_dir() override { return resources_; }
  core::Executor& runtime() override { return pools_.runtime; }
  app::commands::CommandPools& lanes() { return pools_; }

  SingleInstance& single_instance() { return single_instance_; }
  void set_exit(ExitController* exit) { exit_ = exit; }
  // The executable a restart asked for, once this run has ended.
  const std::optional<std::string>& relaunch() const { return relaunch_; }

private:
  // First, so it outlives everything that schedules on it.
  core::ThreadTimers timers_;

  void restart();

  std::optional<std::string> relaunch_;

  // Read once at start-up: after an update has exchanged the installed folder, asking again
  // names the old executable (now in a folder being deleted) or nothing, while this path
  // names the new one.
  const QString executable_path_ = started_executable_path();
  WindowRegistry windows_;
  QtFolderDialog dialogs_;
  QtWindowSystem window_system_;
  QtPetPanelSurface pet_surface_;
  windows::PetSnapshotLeases pet_panel_;
  QtClipboard clipboard_;
  app::App app_;
  // After the registry: it stops watching the pages before the windows go.
  QtRendererRecovery renderer_recovery_;
  ShellPetWindowHooks pet_hooks_;
  ShellSkills skills_;
  ask::AskWindowState ask_;
  ask::ReportWindows reports_;
  QtPointer pointer_;
  reminders::ReminderCardWindow card_window_{
      app_, {pet_hooks_, tutorial_, pointer_, [this] { return skills_.tutorial().monitor(); }}};
  reminders::MainThreadDeliveryRefresh delivery_window_{app_, card_window_};
  reminders::ReminderScheduler scheduler_{app_, delivery_window_};
  ShellReminderCapability reminder_capability_{scheduler_};
  ShellReminderTutorial tutorial_{app_, skills_.tutorial_access()};
  ShellTutorialReminders tutorial_reminders_{app_, scheduler_, tutorial_};
  ShellKeyMonitor keys_;
  X11InputIdle input_idle_;
  QtWindowEdgeResize edge_resize_{window_system_, pointer_};
  ShellSkillCursor skill_cursor_{app_, pet_hooks_, pointer_};
  // Before the pools: a check still running there uses it until the pools have stopped.
  updates::UpdateService updates_{update_service_config(app_, executable_path_.toStdString())};
  app::commands::Dispatcher dispatcher_;
  // After the dispatcher: the lanes finish (or drop) the calls they hold before it goes.
  app::commands::CommandPools pools_;
  PluginCommands plugins_;
  std::filesystem::path resources_;
  SingleInstance single_instance_;
  ExitController* exit_ = nullptr;
};

} // namespace zorlan::shell
