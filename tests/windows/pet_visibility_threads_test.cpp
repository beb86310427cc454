// The show/hide decision from a worker while the main thread brings the pet forward: the
// desktop here waits for its main thread as Qt's does, so a lock held across a window call
// freezes the test instead of passing unnoticed.

#include "pet_window_fixture.h"
#include "state_helpers.h"
#include "support/gui_thread.h"
#include "windows/desktop_overlays.h"
#include "windows/pet_visibility.h"

#include <future>
#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

class ThreadedDesktop : public test::PetWindowFixture {
public:
  ThreadedDesktop() : state_(manage_with_local_pet()) {
    (*state_.pet_renderer_readiness.lock())->presented =
        app::PetRendererMark{{"mochi", "0123abcd"}, 1};
    desktop_.on_hop = [this](std::string_view call) {
      EXPECT_TRUE(test::state_locks_free(state_))
          << "a lock is held while " << call << " waits for the main thread";
    };
    desktop_.run_calls_on(gui_);
  }
  ~ThreadedDesktop() {
    // Whatever is still queued runs before the fixture's members go.
    std::promise<void> drained;
    gui_.post([&] { drained.set_value(); });
    drained.get_future().wait();
    desktop_.stop_running_calls_on_gui();
  }

  void set_pet_enabled(bool enabled) { (*state_.settings.lock())->pet_enabled = enabled; }
  bool pet_visible() {
    return gui_.call([this] { return *desktop_.is_visible("pet"); });
  }

  // Runs `on_main` on the main thread once the calling thread's next call waits there.
  template <class Fn> std::future<void> on_main_when_a_call_waits(Fn on_main) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    gui_.post([this, done, on_main = std::move(on_main)] {
      gui_.wait_until_queued(1);
      on_main();
      done->set_value();
    });
    return finished;
  }

  test::GuiThread gui_;
  app::AppState& state_;
};

TEST(PetVisibilityThreads, WorkerDecisionsAndMainThreadReassertsNeverFreeze) {
  ThreadedDesktop d;
  for (int round = 0; round < 1000; ++round) {
    const bool enabled = round % 2 == 0;
    d.set_pet_enabled(enabled);
    // The main thread asks for the writer exactly while this thread's decision is under way.
    auto reasserted = d.on_main_when_a_call_waits([&d] {
      auto status = reassert_pet_window_if_expected(d.app(), d.state_);
      EXPECT_TRUE(status.ok()) << status.error();
    });
    auto decided = sync_pet_window_visibility_inner(d.app(), d.state_, d.hooks_,
                                                    /*skip_prepare=*/round % 4 != 0, false);
    ASSERT_TRUE(decided.ok()) << decided.error();
    reasserted.wait();
    EXPECT_EQ(d.pet_visible(), enabled) << "round " << round;
  }
}

TEST(PetVisibilityThreads, OverlayReportsFromWorkersDecideOnTheMainThread) {
  ThreadedDesktop d;
  d.set_pet_enabled(true);
  auto reasserted = d.on_main_when_a_call_waits(
      [&d] { EXPECT_TRUE(reassert_pet_window_if_expected(d.app(), d.state_).ok()); });
  auto reported = report_desktop_overlay(d.app(), d.state_, d.hooks_,
                                         app::desktop_overlays::OverlayKind::AskVisible, true);
  reasserted.wait();
  ASSERT_TRUE(reported.ok()) << reported.error();
  EXPECT_FALSE(d.pet_visible()) << "Ask owns the desktop";
}

} // namespace
} // namespace zorlan::windows
