#pragma once

// What the shell's parts share: the application handle, the dispatcher and the windows.

namespace zorlan::windows {
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::ask {
class ReportWindows;
struct AskWindowState;
} // namespace zorlan::ask

namespace zorlan::platform {
class KeyMonitor;
}

namespace zorlan::reminders {
class ReminderCardWindow;
}

namespace zorlan::updates {
class UpdateService;
}

namespace zorlan::core {
class Executor;
}

namespace zorlan::app {
class App;
namespace commands {
class Dispatcher;
}
} // namespace zorlan::app

#include <filesystem>
#include <string_view>

namespace zorlan::shell {

class PluginCommands;
class QtPetPanelSurface;
class ShellSkills;
class WindowRegistry;

class ShellContext {
public:
  virtual ~ShellContext() = default;
  virtual app::App& app() = 0;
  virtual app::commands::Dispatcher& dispatcher() = 0;
  // Quick work off the GUI thread: converting and handing on a large call's arguments.
  virtual core::Executor& runtime() = 0;
  virtual PluginCommands& plugins() = 0;
  virtual WindowRegistry& windows() = 0;
  // The pet window's panel and cover, and what its code reaches beside it.
  virtual QtPetPanelSurface& pet_surface() = 0;
  virtual windows::PetWindowHooks& pet_window_hooks() = 0;
  // The Ask window's state for the whole run.
  virtual ask::AskWindowState& ask() = 0;
  // The report window's state and factory, from their start-up step on.
  virtual ask::ReportWindows& reports() = 0;
  // The double-Shift shortcut, its keys and the assistant tutorial.
  virtual ShellSkills& skills() = 0;
  virtual platform::KeyMonitor& keys() = 0;
  // The update feed's check and the found updates each window holds.
  virtual updates::UpdateService& updates() = 0;
  // The reminder card's window, built when the first card is due.
  virtual reminders::ReminderCardWindow& reminder_card_window() = 0;
  // The reminders re-plan when the session locks, unlocks, sleeps or wakes.
  virtual void follow_system_state(std::string_view state) = 0;
  // The folder of packaged resources (its "frontend-assets" holds the interface's media).
  virtual const std::filesystem::path& resources_dir() = 0;
};

} // namespace zorlan::shell
