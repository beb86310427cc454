#pragma once

// An application whose fake desktop has one 1920 × 1080 screen (a 40-pixel panel at the
// bottom) and a main window of 1280 × 832 points at (100, 80); time moves only when a test
// advances the desktop's timers.

#include "app/settings_json.h"
#include "support/app_fixture.h"
#include "windows/main_window_hooks.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

class RecordingMainWindowHooks final : public windows::MainWindowHooks {
public:
  std::optional<std::uint8_t> step;
  int interrupts = 0;
  int geometry_close_retries = 0;

  std::optional<std::uint8_t> assistant_tutorial_step() override { return step; }
  void interrupt_assistant_tutorial() override {
    ++interrupts;
    step.reset();
  }
  void retry_pending_pet_skill_tutorial_geometry_close() override { ++geometry_close_retries; }
};

class MainWindowFixture : public AppFixture {
public:
  static constexpr platform::PhysicalRect kScreen{0, 0, 1920, 1080};
  static constexpr platform::PhysicalRect kWorkArea{0, 0, 1920, 1040};

  explicit MainWindowFixture(app::Settings settings = {}) : state_(manage(std::move(settings))) {
    desktop_.set_monitors({monitor("screen", kScreen, kWorkArea)});
    FakeWindow main;
    main.position = {100, 80};
    main.size = {1280, 832};
    desktop_.add_window("main", main);
  }

  // Moves the clock on, then delivers what fell due and the events it caused.
  void advance(std::chrono::milliseconds by) {
    desktop_.timers().advance(by);
    desktop_.manual_main_thread().run_pending();
  }
  void deliver() { desktop_.manual_main_thread().run_pending(); }

  std::optional<app::MainWindowPosition> stored_position() {
    return (*state_.settings.lock())->main_window_position;
  }
  // What the settings file holds; none when it was never written.
  std::optional<app::MainWindowPosition> file_position() {
    if (!std::filesystem::exists(settings_file())) {
      return std::nullopt;
    }
    return app::parse_settings(read_text(settings_file()))->main_window_position;
  }
  std::vector<std::string> main_moves() const {
    std::vector<std::string> moves;
    for (const std::string& change : desktop_.changes()) {
      if (change.starts_with("set_position main")) {
        moves.push_back(change);
      }
    }
    return moves;
  }

  app::AppState& state_;
  RecordingMainWindowHooks hooks_;
};

} // namespace zorlan::test
