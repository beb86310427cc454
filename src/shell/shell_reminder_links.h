#pragma once

// How the reminders, Ask and the assistant tutorial reach each other in this build: each side
// sees the other only through the small interface it declares.

#include "ask/ask_availability.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_scheduler.h"
#include "skills/assistant_tutorial/reminder_hooks.h"
#include "skills/assistant_tutorial/tutorial_run_access.h"

#include <optional>
#include <string_view>

namespace zorlan::app {
class App;
}

namespace zorlan::shell {

// Ask's availability is one of the reminders' delivery gates.
class ShellReminderCapability final : public ask::ReminderCapability {
public:
  explicit ShellReminderCapability(reminders::ReminderScheduler& scheduler)
      : scheduler_(scheduler) {}
  void handle_capability_change(app::App&) override { scheduler_.handle_capability_change(); }

private:
  reminders::ReminderScheduler& scheduler_;
};

// The reminders see the assistant tutorial's run through its public snapshot.
class ShellReminderTutorial final : public reminders::AssistantTutorialAccess {
public:
  ShellReminderTutorial(app::App& app, skills::assistant_tutorial::TutorialRunAccess& run)
      : app_(app), run_(run) {}
  std::optional<reminders::TutorialRunTarget> running_run() override;
  // The run's timers live on the main thread; the reminders call from a worker, holding no lock.
  void interrupt() override;
  // Called off the main thread with no reminder lock held; the run steps on the main thread.
  core::Result<bool> reminder_exited(std::string_view run_id) override;

private:
  app::App& app_;
  skills::assistant_tutorial::TutorialRunAccess& run_;
};

// The assistant tutorial's run reaches the reminder store. The run calls from the main thread,
// which must not wait for the reminders' lock (a worker holds it across a file write): the
// clean-up and the timing event go to the blocking pool. Scheduling the practice reminder
// answers at once because the run fails on its error.
class ShellTutorialReminders final : public skills::assistant_tutorial::ReminderHooks {
public:
  ShellTutorialReminders(app::App& app, reminders::ReminderScheduler& scheduler,
                         reminders::AssistantTutorialAccess& tutorial)
      : app_(app), scheduler_(scheduler), tutorial_(tutorial) {}

  void release_tutorial_run(std::string_view run_id) override;
  void refresh_delivery_window() override { scheduler_.refresh_delivery_window(); }
  void emit_timing_state() override;
  core::Status schedule_tutorial(std::string_view run_id) override;
  bool practice_available(std::string_view account_id, std::string_view run_id) override;

private:
  app::App& app_;
  reminders::ReminderScheduler& scheduler_;
  reminders::AssistantTutorialAccess& tutorial_;
};

} // namespace zorlan::shell
