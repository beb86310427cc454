#pragma once

// An application with a fake desktop whose "pet" window is also the pet panel that the frame
// and lease code drives, kept in step with each other.

#include "support/app_fixture.h"
#include "support/fake_pet_panel_surface.h"
#include "windows/pet_snapshot_leases.h"
#include "windows/pet_window_hooks.h"

#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

class RecordingHooks final : public windows::PetWindowHooks {
public:
  int ask_refreshes = 0;
  int reminder_refreshes = 0;
  bool cursor_panel_ready = true;
  std::vector<std::optional<std::string>> cursors;
  std::optional<std::string> cursor_error;
  std::vector<std::optional<std::uint64_t>> releases;

  void refresh_ask_native_state() override { ++ask_refreshes; }
  void refresh_reminder_delivery_window() override { ++reminder_refreshes; }
  bool prepare_pet_skill_cursor_panel() override { return cursor_panel_ready; }
  core::Status set_pet_skill_cursor(const std::optional<std::string>& kind) override {
    cursors.push_back(kind);
    return cursor_error ? core::Status(core::err(*cursor_error)) : core::Status();
  }
  void request_pet_geometry_snapshot_release(std::optional<std::uint64_t> generation) override {
    releases.push_back(generation);
  }
};

class PetWindowFixture : public AppFixture {
public:
  PetWindowFixture() { pet_panel_.target = &leases_; }

  // One 1920 × 1080 screen, the pet window at (500, 300) at scale 1, and settings with one
  // local pet, "mochi", active and switched on (a built-in id would be dropped when the
  // settings are saved).
  app::AppState& manage_with_local_pet() {
    desktop_.set_monitors({monitor("screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040})});
    add_pet(500, 300, 292, 380, 1);
    app::Settings settings;
    pets::PetProfile mochi;
    mochi.id = "mochi";
    settings.pets.push_back(mochi);
    settings.active_pet_id = "mochi";
    return manage(settings);
  }

  // The pet window at logical (x, y) with the given logical size on a desktop of factor `f`
  // whose screens all start at (0, 0)'s grid, so points are physical pixels divided by f.
  void add_pet(double x, double y, double width, double height, double f) {
    FakeWindow window;
    window.position = {static_cast<std::int32_t>(x * f), static_cast<std::int32_t>(y * f)};
    window.size = {width, height};
    window.scale_factor = f;
    desktop_.add_window("pet", window);
    surface_.pet = platform::PanelFrame{x, y, width, height};
    surface_.on_frame = [this, f](const platform::PanelFrame& frame) {
      FakeWindow& pet = desktop_.window("pet");
      pet.position = {static_cast<std::int32_t>(frame.x * f),
                      static_cast<std::int32_t>(frame.y * f)};
      pet.size = {frame.width, frame.height};
    };
    surface_.on_raise = [this] { desktop_.window("pet").visible = true; };
  }

  FakePetPanelSurface surface_;
  windows::PetSnapshotLeases leases_{surface_, desktop_};
  RecordingHooks hooks_;
};

} // namespace zorlan::test
