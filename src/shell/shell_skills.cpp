/*
 * Joins the double-Shift detector, the tutorial's run machine and its window into one object that
 * the shell's hooks call. Key events go from the key monitor to the detector, which asks
 * tutorial_shortcut whether a run takes the press. The calls that reach a run through the hooks
 * check registered_ first, so before register_runtime they report no step, take no press and
 * interrupt nothing.
 */
#include "shell/shell_skills.h"

#include "app/app.h"
#include "platform/key_monitor.h"
#include "shell/x11_desktop.h"

#include <QWidget>

namespace zorlan::shell {

// The machine is given the timers before they are built: it schedules nothing until a run
// exists, long after construction.
ShellSkills::ShellSkills(app::App& app, windows::PetWindowHooks& pet_hooks,
                         skills::assistant_tutorial::ReminderHooks& reminders,
                         std::function<QWidget*(std::string_view)> window_of)
    : app_(app), tutorial_geometry_{app, pet_hooks},
      machine_({app, runtime_, timers_, pet_hooks, reminders}), answers_(machine_),
      blur_(std::move(window_of)), tutorial_window_(app, machine_, blur_),
      double_shift_(app.clock(), [this] { return tutorial_shortcut(); }) {}

bool X11BlurSurface::blur_behind_offered() {
  return x11_blur_behind_announced();
}

core::Status X11BlurSurface::set_blur_behind(std::string_view label, bool on) {
  // The widget is looked up on each call, so a label whose window is not built yet gives an error,
  // not a null dereference.
  QWidget* window = window_of_(label);
  if (window == nullptr) {
    return core::err("window not found: " + std::string(label));
  }
  return x11_set_blur_behind(*window, on);
}

const skills::assistant_tutorial::StartServices&
ShellSkills::tutorial_start(const app::web::LocalFileScope& media_scope) {
  // Only the first call builds the services; a later call gets the same object and its media_scope
  // is ignored.
  if (!start_) {
    start_.emplace(skills::assistant_tutorial::StartServices{app_, machine_, tutorial_window_,
                                                             media_scope});
  }
  return *start_;
}

// Focus and reopen events can come before start-up registered the state: nothing is pending then.
void ShellSkills::retry_pending_pet_skill_tutorial_geometry_close() {
  if (app_.try_state() != nullptr) {
    skills::retry_pending_pet_skill_tutorial_geometry_close(tutorial_geometry_);
  }
}

bool ShellSkills::tutorial_shortcut() {
  return registered_ && machine_.shortcut();
}

void ShellSkills::start_double_shift(platform::KeyMonitor& keys) {
  // Attached before the monitor starts, so the first key event finds the detector ready.
  double_shift_.attach(app_);
  keys.start([this](std::uint32_t kind, std::uint32_t side, std::uint32_t flag) {
    double_shift_.handle_event(kind, side, flag);
  });
}

windows::SkillEventHooks ShellSkills::event_hooks() {
  // Both hooks capture this object, so they must not be called after it is gone.
  return {[this] { double_shift_.observe(skills::Reset{}); },
          [this] { interrupt_assistant_tutorial(); }};
}

std::optional<std::uint8_t> ShellSkills::assistant_tutorial_step() {
  if (!registered_) {
    return std::nullopt;
  }
  return answers_.assistant_tutorial_step();
}

void ShellSkills::interrupt_assistant_tutorial() {
  if (registered_) {
    answers_.interrupt_assistant_tutorial();
  }
}

} // namespace zorlan::shell
