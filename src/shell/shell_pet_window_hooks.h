#pragma once

// What the pet window's code reaches beside it in this build: the Ask window's native state and
// the reminder card's refresh, the skill cursor; the rest is not built yet and stays as
// UnbuiltPetWindowHooks has it.

#include "windows/pet_window_hooks.h"

namespace zorlan::app {
class App;
}

namespace zorlan::reminders {
class ReminderFollowUps;
}

namespace zorlan::skills {
class SkillCursorOverlay;
}

namespace zorlan::shell {

class ShellPetWindowHooks final : public windows::PetWindowHooks {
public:
  explicit ShellPetWindowHooks(app::App& app) : app_(app), unbuilt_(&app) {}

  // Its callers have nothing to do with a failure, so it is dropped.
  void refresh_ask_native_state() override;
  // The reminders are built after these hooks; until then there is no card to refresh.
  void attach_reminders(reminders::ReminderFollowUps& reminders) { reminders_ = &reminders; }
  void refresh_reminder_delivery_window() override;
  // The cursor is built after these hooks, before any window exists.
  void attach_skill_cursor(skills::SkillCursorOverlay& cursor) { cursor_ = &cursor; }
  bool prepare_pet_skill_cursor_panel() override;
  // On the GUI thread.
  core::Status set_pet_skill_cursor(const std::optional<std::string>& kind) override;
  void request_pet_geometry_snapshot_release(std::optional<std::uint64_t> generation) override {
    unbuilt_.request_pet_geometry_snapshot_release(generation);
  }

private:
  app::App& app_;
  reminders::ReminderFollowUps* reminders_ = nullptr;
  skills::SkillCursorOverlay* cursor_ = nullptr;
  windows::UnbuiltPetWindowHooks unbuilt_;
};

} // namespace zorlan::shell
