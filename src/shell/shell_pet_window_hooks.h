#pragma once

// What the pet window's code reaches beside it in this build: the Ask window's native state;
// the rest is not built yet and stays as UnbuiltPetWindowHooks has it.

#include "windows/pet_window_hooks.h"

namespace zorlan::app {
class App;
}

namespace zorlan::shell {

class ShellPetWindowHooks final : public windows::PetWindowHooks {
public:
  explicit ShellPetWindowHooks(app::App& app) : app_(app), unbuilt_(&app) {}

  // Its callers have nothing to do with a failure, so it is dropped.
  void refresh_ask_native_state() override;
  void refresh_reminder_delivery_window() override { unbuilt_.refresh_reminder_delivery_window(); }
  bool prepare_pet_skill_cursor_panel() override {
    return unbuilt_.prepare_pet_skill_cursor_panel();
  }
  core::Status set_pet_skill_cursor(const std::optional<std::string>& kind) override {
    return unbuilt_.set_pet_skill_cursor(kind);
  }
  void request_pet_geometry_snapshot_release(std::optional<std::uint64_t> generation) override {
    unbuilt_.request_pet_geometry_snapshot_release(generation);
  }

private:
  app::App& app_;
  windows::UnbuiltPetWindowHooks unbuilt_;
};

} // namespace zorlan::shell
