#pragma once

// What the main window's code needs from the assistant tutorial and the skill tutorial. The
// shell passes one object that reaches them; UnbuiltMainWindowHooks stands in while this build
// has neither.

#include <cstdint>
#include <optional>

namespace zorlan::windows {

// The assistant tutorial's last step: a finished tutorial keeps the foreground.
inline constexpr std::uint8_t kAssistantTutorialComplete = 12;

class MainWindowHooks {
public:
  virtual ~MainWindowHooks() = default;
  // The step of the active assistant tutorial run; none when no run is active.
  virtual std::optional<std::uint8_t> assistant_tutorial_step() = 0;
  // Ends the active assistant tutorial run as interrupted; nothing when none runs.
  virtual void interrupt_assistant_tutorial() = 0;
  // Retries a skill tutorial's pet geometry close whose retrying task gave up.
  virtual void retry_pending_pet_skill_tutorial_geometry_close() = 0;
};

class UnbuiltMainWindowHooks final : public MainWindowHooks {
public:
  // No assistant tutorial can run yet, so none is active and none is interrupted.
  std::optional<std::uint8_t> assistant_tutorial_step() override { return std::nullopt; }
  void interrupt_assistant_tutorial() override {}
  // Without the skills subsystem no tutorial geometry opens, so no close can be pending.
  void retry_pending_pet_skill_tutorial_geometry_close() override {}
};

// One stand-in for the whole process, for callers that have no hooks of their own yet.
MainWindowHooks& unbuilt_main_window_hooks();

} // namespace zorlan::windows
