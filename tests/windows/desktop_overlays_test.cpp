/*
 * Checks how reports of overlays become flags and how those flags hide or show the pet. A report
 * records its flag first and then needs the pet visibility writer to apply it; when another thread
 * holds that lock, the report fails as busy and timers try again. Time and the main thread are
 * driven by hand, so a test must let both move before it looks at the window. Holder plays the
 * competing thread.
 */
#include "pet_window_fixture.h"
#include "state_helpers.h"
#include "support/log_capture.h"
#include "windows/desktop_overlays.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace zorlan::windows {
namespace {

using app::desktop_overlays::Flags;
using app::desktop_overlays::OverlayKind;
using std::chrono::milliseconds;

// Holds a lock from a thread of its own until released, as another decision would.
class Holder {
public:
  // Returns only once the other thread has the lock, so a test can rely on the writer being busy
  // from the next line on.
  explicit Holder(core::Guarded<core::NoData>& lock)
      : thread_([this, &lock] {
          // The guard lives as long as the thread's function, so the lock is given back only when
          // released_ lets it end.
          auto guard = lock.lock();
          std::unique_lock wait(mutex_);
          held_ = true;
          changed_.notify_all();
          // Waiting gives up mutex_, without which neither the constructor nor release() could get
          // on.
          changed_.wait(wait, [this] { return released_; });
        }) {
    std::unique_lock wait(mutex_);
    // The predicate covers a thread that set held_ and notified before this wait began.
    changed_.wait(wait, [this] { return held_; });
  }
  // Needed even when a test leaves early: destroying a std::thread that is still joinable ends the
  // program.
  ~Holder() { release(); }
  void release() {
    {
      // The flag changes under the mutex so the wake-up cannot be lost, and the block ends before
      // join, since the thread needs the mutex to finish.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    // Lets release() be called by hand and again by the destructor.
    if (thread_.joinable()) {
      thread_.join();
    }
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  // Declared last: members are initialised in this order, and the thread uses the ones above as
  // soon as it starts.
  std::thread thread_;
};

class DesktopOverlays : public test::PetWindowFixture, public testing::Test {
protected:
  // The pet starts visible, so that being hidden by an overlay shows as a change.
  DesktopOverlays() : state_(&manage_with_local_pet()) { desktop_.window("pet").visible = true; }
  core::Status report(OverlayKind kind, bool value) {
    return report_desktop_overlay(app(), *state_, hooks_, kind, value);
  }
  // Timers first, then the main thread, so that work posted there by a timer runs within the same
  // step.
  void pass(milliseconds by) {
    desktop_.timers().advance(by);
    desktop_.manual_main_thread().run_pending();
  }
  Flags flags() { return state_->desktop_overlays.snapshot(); }

  app::AppState* state_;
};

TEST_F(DesktopOverlays, EachKindSetsItsFlagAndTheLastClearsBothReminderFlags) {
  struct Step {
    OverlayKind kind;
    bool value;
    Flags after;
  };
  // The steps build on each other, so their order matters. ClearReminder comes once with true and
  // once with false and drops both reminder flags either way, leaving Ask alone.
  const Step steps[] = {
      {OverlayKind::AskVisible, true, {true, false, false}},
      {OverlayKind::ReminderDemand, true, {true, true, false}},
      {OverlayKind::ReminderPetPresence, true, {true, true, true}},
      {OverlayKind::ReminderPetPresence, true, {true, true, true}},
      {OverlayKind::ClearReminder, true, {true, false, false}},
      {OverlayKind::ReminderDemand, true, {true, true, false}},
      {OverlayKind::ClearReminder, false, {true, false, false}},
      {OverlayKind::AskVisible, false, {false, false, false}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(report(steps[i].kind, steps[i].value).ok());
    EXPECT_EQ(flags(), steps[i].after);
  }
  // Only the Ask panel's reports make the reminders look at their window again.
  EXPECT_EQ(hooks_.reminder_refreshes, 2);
}

TEST_F(DesktopOverlays, AnOverlayHidesThePetAtOnceAndItsEndBringsItBack) {
  ASSERT_TRUE(report(OverlayKind::ReminderDemand, true).ok());
  EXPECT_FALSE(desktop_.window("pet").visible);
  ASSERT_TRUE(report(OverlayKind::ClearReminder, false).ok());
  desktop_.manual_main_thread().run_pending();
  EXPECT_TRUE(desktop_.window("pet").visible);
}

TEST_F(DesktopOverlays, ABusyWriterIsRetriedAfter100And350And1350Milliseconds) {
  test::LogCapture log;
  {
    // Held up to the end of this block, past the retries at 100 ms and 99 + 1 + 250 = 350 ms.
    Holder other(state_->pet_visibility_writer);
    auto busy = report(OverlayKind::AskVisible, true);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error(), kOverlayWriterBusy);
    EXPECT_TRUE(flags().ask_visible) << "recorded all the same";
    EXPECT_TRUE(desktop_.window("pet").visible);
    pass(milliseconds(99));
    pass(milliseconds(1)); // first retry, still busy
    pass(milliseconds(250));
    EXPECT_TRUE(log.lines().empty());
  }
  // The writer is free for the third retry at 1350 ms.
  pass(milliseconds(999));
  // At 1349 ms the writer is already free, yet the pet is still visible: freeing the lock applies
  // nothing by itself, the next retry does.
  EXPECT_TRUE(desktop_.window("pet").visible);
  pass(milliseconds(1));
  EXPECT_FALSE(desktop_.window("pet").visible);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(desktop_.timers().pending(), 0U);
}

TEST_F(DesktopOverlays, RetriesEndWithOneLineWhenTheWriterStaysBusy) {
  test::LogCapture log;
  Holder other(state_->pet_visibility_writer);
  ASSERT_FALSE(report(OverlayKind::ReminderDemand, true).ok());
  // The delays are gaps between retries, so passing them one by one reaches each retry in turn.
  for (const milliseconds delay : kOverlayRetryDelays) {
    pass(delay);
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[desktop-overlays] visibility reconciliation retries exhausted"});
  // Once the retries are used up, no timer goes on trying or logging.
  pass(milliseconds(10000));
  EXPECT_EQ(log.lines().size(), 1U);
}

TEST_F(DesktopOverlays, APoisonedWriterIsSaidSo) {
  test::poison(state_->pet_visibility_writer);
  auto poisoned = sync_desktop_overlay_visibility(app(), *state_, hooks_);
  ASSERT_FALSE(poisoned.ok());
  EXPECT_EQ(poisoned.error(), kOverlayWriterPoisoned);
}

} // namespace
} // namespace zorlan::windows
