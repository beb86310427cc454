#include "shell/shell_skills.h"

#include "app/app.h"
#include "platform/key_monitor.h"

namespace zorlan::shell {

// The machine is given the timers before they are built: it schedules nothing until a run
// exists, long after construction.
ShellSkills::ShellSkills(app::App& app, windows::PetWindowHooks& pet_hooks)
    : app_(app), machine_({app, runtime_, timers_, pet_hooks, reminders_}), answers_(machine_),
      double_shift_(app.clock(), [this] { return tutorial_shortcut(); }) {}

bool ShellSkills::tutorial_shortcut() {
  return registered_ && machine_.shortcut();
}

void ShellSkills::start_double_shift(platform::KeyMonitor& keys) {
  double_shift_.attach(app_);
  keys.start([this](std::uint32_t kind, std::uint32_t side, std::uint32_t flag) {
    double_shift_.handle_event(kind, side, flag);
  });
}

windows::SkillEventHooks ShellSkills::event_hooks() {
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
