#pragma once

// What other subsystems may know of the assistant tutorial run and do to it: its public state,
// whether one exists, and ending it. Each call takes the tutorial's own lock briefly; never call
// one while holding a lock of your own that the tutorial's publishing could need.

#include "skills/assistant_tutorial/run_machine.h"
#include "skills/assistant_tutorial/snapshot.h"

#include <optional>
#include <string_view>

namespace zorlan::skills::assistant_tutorial {

class TutorialRunAccess {
public:
  virtual ~TutorialRunAccess() = default;
  // The run's snapshot; none without a run.
  virtual std::optional<Snapshot> snapshot() = 0;
  // True while a run exists (and on a poisoned lock, so nothing else takes the desktop).
  virtual bool active() = 0;
  // Ends the run as interrupted; nothing without one. On the main thread.
  virtual void interrupt() = 0;
  // The reminder card of the run with this id was closed after Done: true when the run left its
  // reminder step, false when it was elsewhere. On the main thread.
  virtual core::Result<bool> leave_reminder_step(std::string_view run_id) = 0;
};

class MachineRunAccess final : public TutorialRunAccess {
public:
  explicit MachineRunAccess(RunMachine& machine) : machine_(machine) {}
  std::optional<Snapshot> snapshot() override { return machine_.snapshot(); }
  bool active() override { return machine_.active(); }
  void interrupt() override { machine_.interrupt(); }
  core::Result<bool> leave_reminder_step(std::string_view run_id) override {
    return machine_.advance_impl(run_id, Step::Reminder, Action::ReminderExited);
  }

private:
  RunMachine& machine_;
};

} // namespace zorlan::skills::assistant_tutorial
