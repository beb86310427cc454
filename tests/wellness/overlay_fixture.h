#pragma once

// Two 1920 × 1080 screens side by side, the pet window on the left one and visible, the hidden
// overlay, a local pet "mochi" with two clips in its folder, and the overlay's context over the
// fake desktop's manual timers. Window calls run inline on the test's thread, as every operation
// runs on the main thread; the pet's queued shows and the overlay's placement run with settle().

#include "../windows/pet_window_fixture.h"
#include "app/screensaver_record.h"
#include "pets/pet_paths.h"
#include "wellness/overlay_context.h"
#include "windows/main_window_hooks.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zorlan::test {

class CountingMainWindowHooks final : public windows::MainWindowHooks {
public:
  int interrupts = 0;
  std::optional<std::uint8_t> assistant_tutorial_step() override { return std::nullopt; }
  void interrupt_assistant_tutorial() override { ++interrupts; }
  void retry_pending_pet_skill_tutorial_geometry_close() override {}
};

class OverlayFixture : public PetWindowFixture {
public:
  OverlayFixture() {
    state_ = &manage_with_local_pet();
    desktop_.set_monitors({monitor("left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
                           monitor("right", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040})});
    desktop_.window("pet").visible = true;
    FakeWindow overlay;
    overlay.decorated = true;
    desktop_.add_window("screensaver", overlay);
    const auto folder = *pets::pet_assets_dir(app().folders(), "mochi");
    std::filesystem::create_directories(folder);
    for (const char* name : {"drink.webm", "breathe.webm"}) {
      std::ofstream(folder / name) << "clip";
      clips_.push_back((folder / name).string());
    }
  }

  app::AppState& state() { return *state_; }
  app::ScreensaverState record() { return **state().screensaver.lock(); }
  void edit(const std::function<void(app::ScreensaverState&)>& change) {
    change(**state().screensaver.lock());
  }
  // Runs what the operations queued on the main thread (pet shows, the overlay's placement).
  void settle() { desktop_.manual_main_thread().run_pending(); }
  void advance(std::chrono::milliseconds by) {
    desktop_.timers().advance(by);
    settle();
  }
  bool pet_visible() { return desktop_.window("pet").visible; }
  bool overlay_visible() { return desktop_.window("screensaver").visible; }
  std::vector<std::string> state_events() const {
    std::vector<std::string> payloads;
    for (const EmittedEvent& e : emitter_.events()) {
      if (e.event == app::kScreensaverStateEvent) {
        payloads.push_back(e.payload);
      }
    }
    return payloads;
  }
  std::size_t state_event_count() const { return state_events().size(); }

  CountingMainWindowHooks main_hooks_;
  wellness::OverlayContext context_{app(), hooks_, main_hooks_, desktop_.timers()};
  std::vector<std::string> clips_;

private:
  app::AppState* state_ = nullptr;
};

} // namespace zorlan::test
