// The recorder behind the application's hooks: the window events' sleep boundary and the quit
// sequence.

#include "app/startup/quit_sequence.h"
#include "diagnostics/heartbeat_file.h"
#include "diagnostics/heartbeat_power_boundary.h"
#include "windows/pet_window_fixture.h"
#include "windows/window_events_fixture.h"

#include <gtest/gtest.h>

namespace zorlan::diagnostics {
namespace {

using std::chrono::milliseconds;

// Notes what the recorder held when the handler first reached another subsystem.
class ObservingHooks final : public windows::WindowEventHooks {
public:
  explicit ObservingHooks(app::AppState& state) : state_(state) {}
  std::vector<std::pair<bool, std::size_t>> seen; // counting, pending samples

  // This hook serves as the probe: at each call it notes whether the recorder was counting and how
  // many samples were waiting. It takes the recorder's lock itself. The other hooks only satisfy
  // the interface.
  void reset_double_shift_detector() override {
    auto recorder = state_.heartbeat_recorder.lock();
    seen.emplace_back((*recorder)->mark.has_value(), (*recorder)->pending_samples.size());
  }
  void interrupt_assistant_tutorial() override {}
  void update_wellness_system_state(windows::WellnessLifecycleChange) override {}
  core::Result<bool> restore_main_window_after_display_change() override { return true; }
  void schedule_pending_main_window_geometry_restore() override {}
  void reassert_ask_window_after_display_recovery() override {}

private:
  app::AppState& state_;
};

class HeartbeatHooks : public testing::Test, public test::PetWindowFixture {
protected:
  // The order matters: the application must exist before its heartbeat is restored, and the
  // restore starts the count that the tests measure. Registering comes last and fills the
  // callbacks that send() uses, so a test calls start() before it sends anything.
  app::AppState& start() {
    app::AppState& state = manage_with_local_pet();
    EXPECT_TRUE(restore_app_heartbeat(app()));
    observing_ = std::make_unique<ObservingHooks>(state);
    events_ = std::make_unique<windows::WindowEvents>(
        app(), state,
        windows::WindowEventServices{&hooks_, observing_.get(), &boundary_, &source_, &pointer_,
                                     &desktop_.timers()});
    events_->register_window_events();
    return state;
  }
  // Passes the event through the registered callback as a raw 32-bit code, so the decoding of the
  // code is exercised too.
  void send(platform::WindowEventCode code) {
    source_.callbacks.window_event(static_cast<std::uint32_t>(code));
  }
  // Returns a copy made under the lock, so a test looks at a snapshot and holds no lock while it
  // compares.
  AppHeartbeatRecorder recorder() { return **app().state().heartbeat_recorder.lock(); }

  RecorderPowerBoundary boundary_{app()};
  test::FakeSystemEventSource source_;
  test::FakePointer pointer_;
  std::unique_ptr<ObservingHooks> observing_;
  // Declared last so that it is destroyed first: it was given pointers to the members above, which
  // must outlive it.
  std::unique_ptr<windows::WindowEvents> events_;
};

// The 4,000 ms before sleep become one sample with the sleep reason. The 60,000 ms spent asleep
// add none, and waking starts the count again.
TEST_F(HeartbeatHooks, SleepAndWakeReachTheRecorderBeforeAnythingElse) {
  start();
  clock_.advance(milliseconds(4'000));
  send(platform::WindowEventCode::WillSleep);
  ASSERT_EQ(observing_->seen.size(), 1U);
  // The pair reads: not counting, one sample pending. Had the hook run before the power boundary,
  // it would have seen true and 0.
  EXPECT_EQ(observing_->seen[0], std::make_pair(false, std::size_t{1}))
      << "the sample was cut and counting stopped before the other subsystems heard of it";
  EXPECT_EQ(recorder().pending_samples.at(0).reason, AppHeartbeatSampleReason::SystemSleep);
  EXPECT_EQ(recorder().pending_samples.at(0).duration_ms, 4'000U);

  clock_.advance(milliseconds(60'000));
  // Waking must restart the count even while the display is still off.
  source_.display_active = false;
  send(platform::WindowEventCode::DidWake);
  EXPECT_TRUE(recorder().mark.has_value());
  clock_.advance(milliseconds(1'000));
  send(platform::WindowEventCode::ScreensDidSleep); // not a power boundary
  EXPECT_EQ(recorder().pending_samples.size(), 1U);
  // Screens going dark leave the recorder alone: it is still counting and holds only the sample
  // cut at system sleep.
  EXPECT_EQ(observing_->seen.back(), std::make_pair(true, std::size_t{1}));
}

// Settling announces the last sample and the quit sequence then tells the pages, so the order of
// the two events shows which step ran first.
TEST_F(HeartbeatHooks, TheQuitSequenceSettlesBeforeTellingThePages) {
  start();
  core::ManualTimers timers(clock_);
  // Only the settling step does anything here; the other two are empty, so the test sees its
  // effect alone.
  app::QuitSequence quit(app(), timers,
                         {[this] { settle_app_heartbeat_for_quit(app()); }, nullptr, [](int) {}});
  clock_.advance(milliseconds(2'500));
  ASSERT_TRUE(quit.on_exit_requested());

  std::vector<std::string> names;
  for (const test::EmittedEvent& e : emitter_.events()) {
    names.push_back(e.event);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"app://heartbeat-samples-ready", "app://quit-requested"}));
  // Read from disk and not from the recorder, because the last sample has to be saved by the time
  // the exit request returns. It covers the 2,500 ms since start-up.
  auto saved = read_app_heartbeat_file_text(test::read_text(folders().data / "app-heartbeat.json"));
  ASSERT_TRUE(saved.ok());
  ASSERT_EQ(saved->pending_samples.size(), 1U);
  EXPECT_EQ(saved->pending_samples[0].reason, AppHeartbeatSampleReason::Quit);
  EXPECT_EQ(saved->pending_samples[0].duration_ms, 2'500U);
  // Without a mark no more time is counted, so nothing after the quit sample can be recorded
  // twice.
  EXPECT_FALSE(recorder().mark.has_value());
}

} // namespace
} // namespace zorlan::diagnostics
