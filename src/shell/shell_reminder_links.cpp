/*
 * Carries calls between the reminders and the assistant tutorial, choosing the thread for each.
 * Calls into the run that change it go to the main thread and return their result, while slow
 * reminder work is posted to the blocking pool.
 */
#include "shell/shell_reminder_links.h"

#include "app/app.h"
#include "reminders/reminder_tutorial.h"
#include "skills/assistant_tutorial/steps.h"

#include <string>

namespace zorlan::shell {

std::optional<reminders::TutorialRunTarget> ShellReminderTutorial::running_run() {
  auto snapshot = run_.snapshot();
  if (!snapshot) {
    return std::nullopt;
  }
  // The fields come from one snapshot, so the run id and step belong together.
  return reminders::TutorialRunTarget{
      snapshot->target.account_id, snapshot->run_id, snapshot->target.front_video,
      std::string(skills::assistant_tutorial::step_name(snapshot->step))};
}

void ShellReminderTutorial::interrupt() {
  app_.window_system().main_thread().call([this] { run_.interrupt(); });
}

core::Result<bool> ShellReminderTutorial::reminder_exited(std::string_view run_id) {
  // Capturing by reference works because the call hands back the result, so run_id is still alive
  // when the step runs.
  return app_.window_system().main_thread().call([&] { return run_.leave_reminder_step(run_id); });
}

void ShellTutorialReminders::release_tutorial_run(std::string_view run_id) {
  // The id is copied, since the caller's view may be gone when the task runs.
  app_.blocking_pool().post([&app = app_, id = std::string(run_id)] {
    reminders::release_assistant_tutorial_run(app, app.state(), id);
  });
}

void ShellTutorialReminders::emit_timing_state() {
  app_.blocking_pool().post([&scheduler = scheduler_] { scheduler.emit_timing_state(); });
}

core::Status ShellTutorialReminders::schedule_tutorial(std::string_view run_id) {
  return reminders::schedule_tutorial_impl(app_, app_.state(), {scheduler_, tutorial_}, run_id,
                                           true);
}

bool ShellTutorialReminders::practice_available(std::string_view account_id,
                                                std::string_view run_id) {
  return reminders::practice_reminder_available(app_.state(), account_id, run_id);
}

} // namespace zorlan::shell
