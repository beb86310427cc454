#pragma once

// What the pet window's code needs from subsystems that sit beside it (the Ask window, the
// reminders, the skill cursor, the snapshot release hand-shake). The shell passes one object
// that reaches them; UnbuiltPetWindowHooks stands in for the ones this build does not have yet
// and asks the pet page for the release.

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::app {
class App;
} // namespace zorlan::app

namespace zorlan::windows {

class PetWindowHooks {
public:
  virtual ~PetWindowHooks() = default;
  // Re-reads the Ask window's native state and tells the tray and the main window.
  virtual void refresh_ask_native_state() = 0;
  // Asks the reminders to re-evaluate their delivery window; returns at once.
  virtual void refresh_reminder_delivery_window() = 0;
  // Prepares the panel the custom skill cursor is drawn in; false when that failed.
  virtual bool prepare_pet_skill_cursor_panel() = 0;
  // Shows the custom skill cursor ("wand", "snack"), or the system's with none.
  virtual core::Status set_pet_skill_cursor(const std::optional<std::string>& kind) = 0;
  // Asks the pet page to re-lay itself out and then end the geometry lease.
  virtual void request_pet_geometry_snapshot_release(std::optional<std::uint64_t> generation) = 0;
};

class UnbuiltPetWindowHooks final : public PetWindowHooks {
public:
  // Without an application the geometry release is not asked for, and the lease ends at its
  // time-out.
  explicit UnbuiltPetWindowHooks(const app::App* app = nullptr) : app_(app) {}

  // No Ask window state to re-read yet.
  void refresh_ask_native_state() override {}
  // No reminder window exists yet.
  void refresh_reminder_delivery_window() override {}
  // No skill cursor exists yet, so there is no panel to prepare and nothing to restore.
  bool prepare_pet_skill_cursor_panel() override { return true; }
  core::Status set_pet_skill_cursor(const std::optional<std::string>&) override { return {}; }
  void request_pet_geometry_snapshot_release(std::optional<std::uint64_t> generation) override;

private:
  const app::App* app_;
};

} // namespace zorlan::windows
