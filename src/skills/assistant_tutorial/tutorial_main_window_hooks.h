#pragma once

// The main window's view of the assistant tutorial: its step, and its interruption.

#include "skills/assistant_tutorial/run_machine.h"
#include "windows/main_window_hooks.h"

namespace zorlan::skills::assistant_tutorial {

class TutorialMainWindowHooks final : public windows::MainWindowHooks {
public:
  explicit TutorialMainWindowHooks(RunMachine& machine) : machine_(machine) {}

  std::optional<std::uint8_t> assistant_tutorial_step() override {
    const auto current = machine_.snapshot();
    return current ? std::optional(static_cast<std::uint8_t>(current->step)) : std::nullopt;
  }
  void interrupt_assistant_tutorial() override { machine_.interrupt(); }
  // The skill tutorial's close is retried by the shell's hooks, not by this view.
  void retry_pending_pet_skill_tutorial_geometry_close() override {}

private:
  RunMachine& machine_;
};

} // namespace zorlan::skills::assistant_tutorial
