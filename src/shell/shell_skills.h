#pragma once

// The double-Shift shortcut and the assistant tutorial's run machine as the shell runs them:
// step timers on the GUI thread, and the hooks the main window, the window events and the tray
// reach them through. On the GUI thread; lives until the windows go.

#include "shell/qt_main_thread_timers.h"
#include "skills/assistant_tutorial/reminder_hooks.h"
#include "skills/assistant_tutorial/run_machine.h"
#include "skills/assistant_tutorial/tutorial_blur.h"
#include "skills/assistant_tutorial/tutorial_main_window_hooks.h"
#include "skills/assistant_tutorial/tutorial_run_access.h"
#include "skills/assistant_tutorial/tutorial_start.h"
#include "skills/assistant_tutorial/tutorial_window.h"
#include "skills/double_shift.h"
#include "skills/skill_tutorial/geometry_close.h"
#include "windows/app_window_event_hooks.h"
#include "windows/main_window_hooks.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QWidget;

namespace zorlan::platform {
class KeyMonitor;
}

namespace zorlan::shell {

// The compositor's blur behind the tutorial window, where it announces one.
class X11BlurSurface final : public skills::assistant_tutorial::BlurSurface {
public:
  explicit X11BlurSurface(std::function<QWidget*(std::string_view)> window_of)
      : window_of_(std::move(window_of)) {}
  bool blur_behind_offered() override;
  core::Status set_blur_behind(std::string_view label, bool on) override;

private:
  std::function<QWidget*(std::string_view)> window_of_;
};

class ShellSkills final : public windows::MainWindowHooks {
public:
  // `window_of` finds a window's widget by its label (null when there is none).
  // `reminders` is only stored here: the reminders are built after the skills.
  ShellSkills(app::App& app, windows::PetWindowHooks& pet_hooks,
              skills::assistant_tutorial::ReminderHooks& reminders,
              std::function<QWidget*(std::string_view)> window_of);

  // The start-up step that makes the runtime reachable; before it no run can exist.
  void register_runtime() { registered_ = true; }
  // The tray's Ask item and the double Shift: true when a run took the press.
  bool tutorial_shortcut();
  // Starts the key monitor into the double-Shift detector (once).
  void start_double_shift(platform::KeyMonitor& keys);
  windows::SkillEventHooks event_hooks();
  skills::assistant_tutorial::RunMachine& tutorial() { return machine_; }
  skills::assistant_tutorial::TutorialWindow& tutorial_window() { return tutorial_window_; }
  // The run as the reminders and the other subsystems see it.
  skills::assistant_tutorial::TutorialRunAccess& tutorial_access() { return access_; }
  // What a start needs, with the folders the tutorial page may load its media from; made once.
  const skills::assistant_tutorial::StartServices&
  tutorial_start(const app::web::LocalFileScope& media_scope);
  // GUI-thread timers for the skills' deadlines; pending ones go with this object.
  core::Timers& timers() { return timers_; }

  // windows::MainWindowHooks
  std::optional<std::uint8_t> assistant_tutorial_step() override;
  void interrupt_assistant_tutorial() override;
  void retry_pending_pet_skill_tutorial_geometry_close() override;
  // What the skill tutorial's commands and close tasks reach.
  const skills::TutorialGeometryServices& tutorial_geometry() const { return tutorial_geometry_; }

private:
  app::App& app_;
  skills::TutorialGeometryServices tutorial_geometry_;
  std::atomic<bool> registered_{false};
  skills::assistant_tutorial::Runtime runtime_;
  skills::assistant_tutorial::RunMachine machine_;
  skills::assistant_tutorial::TutorialMainWindowHooks answers_;
  skills::assistant_tutorial::MachineRunAccess access_{machine_};
  X11BlurSurface blur_;
  skills::assistant_tutorial::TutorialWindow tutorial_window_;
  std::optional<skills::assistant_tutorial::StartServices> start_;
  skills::DoubleShift double_shift_;
  // Last, so that pending step timers go before the machine they call.
  QtMainThreadTimers timers_;
};

} // namespace zorlan::shell
