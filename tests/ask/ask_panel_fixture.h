#pragma once

// The pet window beside a hidden Ask window on the fake desktop, with Ask offered and the pet
// drawn, and the Ask window's state: what presenting, framing and closing the panel reach.

#include "app/app_state.h"
#include "ask/ask_context.h"
#include "ask/ask_window_state.h"
#include "windows/main_window_hooks.h"
#include "windows/pet_window_fixture.h"
#include "windows/state_helpers.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorlan::test {

// The assistant tutorial as the main window's hooks report it.
class FakeTutorial final : public windows::MainWindowHooks {
public:
  std::optional<std::uint8_t> step;
  std::optional<std::uint8_t> assistant_tutorial_step() override { return step; }
  void interrupt_assistant_tutorial() override {}
  void retry_pending_pet_skill_tutorial_geometry_close() override {}
};

class AskPanelFixture : public PetWindowFixture {
public:
  // One 1920 x 1080 screen at scale 1, the pet at (500, 300) shown and drawn.
  AskPanelFixture() : state_(manage_with_local_pet()) { finish(); }
  // A 2x screen of 5120 x 2880 pixels whose work area starts 50 pixels down; the pet's stage
  // has its bottom-right corner at (3000, 1800).
  explicit AskPanelFixture(bool twice) : state_(manage_on_2x_screen()) {
    (void)twice;
    finish();
  }

  ask::AskContext context() { return {app(), state_, ask_, hooks_, tutorial_}; }
  FakeWindow& ask_window() { return desktop_.window("ask"); }
  FakeWindow& pet_window() { return desktop_.window("pet"); }

  std::optional<ask::AskPetAnchor> anchor() { return **ask_.pet_anchor.lock(); }
  std::optional<ask::AskExpandRestore> saved_frame() { return **ask_.expand_restore.lock(); }
  void set_panel_mode(bool panel) { (*state_.settings.lock())->ask_conversation_present = panel; }
  // The events sent so far with this name, as (label, payload).
  std::vector<std::pair<std::string, std::string>> sent(std::string_view name) const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& event : emitter_.events()) {
      if (event.event == name) {
        found.emplace_back(event.label, event.payload);
      }
    }
    return found;
  }
  // Fails the test when a call on the Ask window is made while an application lock is held,
  // or any window call while the Ask window's own locks are. (The pet's visibility decision,
  // which the overlay report runs, holds its writer across the pet window's calls by design.)
  void check_no_lock_across_window_calls() {
    desktop_.on_call = [this](std::string_view call) {
      if (call.ends_with(" ask")) {
        EXPECT_TRUE(state_locks_free(state_)) << "a lock is held across " << call;
      }
      bool free = false;
      std::thread([&] {
        free = ask_.pet_anchor.try_lock().has_value() && ask_.expand_restore.try_lock().has_value();
      }).join();
      EXPECT_TRUE(free) << "an Ask lock is held across " << call;
    };
  }

  app::AppState& state_;
  ask::AskWindowState ask_;
  FakeTutorial tutorial_;

private:
  app::AppState& manage_on_2x_screen() {
    desktop_.set_monitors({monitor("wide", {0, 0, 5120, 2880}, {0, 50, 5120, 2830}, 2)});
    // The layout at scale 1 is 292 x 380 points with the stage 88 points down: at 2x the
    // window's top-left is (3000 - 584, 1800 - 584 - 176).
    add_pet(1208, 520, 292, 380, 2);
    app::Settings settings;
    pets::PetProfile mochi;
    mochi.id = "mochi";
    settings.pets.push_back(mochi);
    settings.active_pet_id = "mochi";
    return manage(settings);
  }
  void finish() {
    pet_window().visible = true;
    FakeWindow ask;
    ask.size = {440, 699};
    ask.scale_factor = pet_window().scale_factor;
    desktop_.add_window("ask", ask);
    state_.ask_shortcut_available = true;
    (*state_.pet_renderer_readiness.lock())->presented = app::PetRendererMark{};
  }
};

} // namespace zorlan::test
