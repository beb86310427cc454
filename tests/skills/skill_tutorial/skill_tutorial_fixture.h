#pragma once

// A desktop for the skill tutorial: the pet at a quarter of its size (so that the tutorial
// layout is taller than the compact one), a visible main window, and a signed-in account whose
// active pet is "srv-1".

#include "app/app_state.h"
#include "skills/skill_tutorial/geometry_close.h"
#include "windows/pet_window_fixture.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace zorlan::test {

class SkillTutorialFixture : public PetWindowFixture {
public:
  SkillTutorialFixture() : state_(manage_with_local_pet()) {
    state_.settings.lock().value()->pet_scale = 0.25;
    desktop_.window("pet").size = {292, 161};
    desktop_.window("pet").visible = true;
    surface_.pet = platform::PanelFrame{500, 300, 292, 161};
    FakeWindow main;
    main.position = {100, 100};
    main.size = {1000, 700};
    main.visible = true;
    main.focused = true;
    desktop_.add_window("main", main);
    pets::UserPetCacheRuntime runtime;
    runtime.account_uid = "uid-1";
    runtime.cache.active_pet_id = "srv-1";
    runtime.cache.user_pets.emplace_back();
    **state_.user_pet_cache.lock() = std::move(runtime);
  }

  skills::TutorialGeometryServices services() { return {app(), hooks_}; }
  std::optional<app::ActivePetSkillTutorialGeometry> geometry() {
    return **state_.active_skill_tutorial_geometry.lock();
  }
  std::optional<app::PendingPetSkillTutorialGeometryClose> pending_close() {
    return **state_.pending_skill_tutorial_geometry_close.lock();
  }
  std::optional<double> tutorial_scale() { return **state_.skill_tutorial_pet_scale.lock(); }
  double pet_height() { return surface_.pet->height; }
  app::PetWindowOperationPhase phase() { return state_.pet_window_operation.lock().value()->phase; }

  // Runs `command` on a worker, as the blocking pool would; this thread serves the main thread
  // and moves the clock only while the worker waits on a timer. Needs run_calls_on.
  template <class Command> auto on_worker(Command command) -> decltype(command()) {
    std::atomic<bool> done{false};
    std::optional<decltype(command())> out;
    std::thread worker([&] {
      out.emplace(command());
      done = true;
    });
    pump(done);
    worker.join();
    return std::move(*out);
  }
  void pump(const std::atomic<bool>& done) {
    while (!done.load()) {
      if (desktop_.manual_main_thread().run_pending() > 0) {
        continue;
      }
      // Time moves only for the short waits a command makes between tries: a worker the
      // machine holds back after arming the tutorial's long deadlines must not see them pass.
      if (auto due = timers_.next_due(); due && *due - clock_.monotonic() <= kStepWaitHorizon) {
        timers_.advance(std::chrono::milliseconds(1));
        continue;
      }
      std::this_thread::yield();
    }
    desktop_.manual_main_thread().run_pending();
  }

  static constexpr std::chrono::milliseconds kStepWaitHorizon{1000};
  app::AppState& state_;
};

} // namespace zorlan::test
