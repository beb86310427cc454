// The pet window's operation state: who holds the window, what waits, and in which order the
// waiting work runs.

#include "state_helpers.h"
#include "support/app_fixture.h"
#include "windows/pet_window_operation.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace zorlan::windows {
namespace {
namespace fs = std::filesystem;

using platform::PhysicalPosition;
// The two modes differ in whether the stage position a resize reports is saved to the settings.
constexpr auto kPersist = PetWindowResizeMode::ResizeAndPersist;
constexpr auto kOnly = PetWindowResizeMode::ResizeOnly;

// Window steps that record their calls, can fail, and can act while they run (as another
// thread would). Every call checks that the runner holds none of the window code's locks.
class RecordingSteps final : public PetWindowSteps {
public:
  explicit RecordingSteps(app::AppState& state) : state_(state) {}

  core::Result<std::optional<PhysicalPosition>> apply_pet_window_size_inner() override {
    enter("resize");
    // The hook is moved out before it runs, so it fires once and may install another for the next
    // resize. Clearing it afterwards would wipe out that new hook.
    if (auto during = std::exchange(during_resize, nullptr)) {
      during();
    }
    // Checked after the hook, so a test can queue new work during a resize that then fails.
    if (resize_error) {
      return core::err(*resize_error);
    }
    return stage;
  }
  core::Status sync_pet_window_visibility_inner() override {
    enter("visibility");
    if (visibility_error) {
      return core::err(*visibility_error);
    }
    return {};
  }

  std::vector<std::string> log;
  // The place a successful resize reports, and so the one the tests expect to find stored.
  std::optional<PhysicalPosition> stage = PhysicalPosition{100, 200};
  std::optional<std::string> resize_error;
  std::optional<std::string> visibility_error;
  std::function<void()> during_resize; // runs once, inside the next resize
  // Turned off by the test that poisons a lock in the middle of a run.
  bool check_locks = true;

private:
  void enter(const char* step) {
    if (check_locks) {
      EXPECT_TRUE(test::window_locks_free(state_)) << step;
    }
    log.emplace_back(step);
  }
  app::AppState& state_;
};

class PetWindowOperation : public testing::Test {
protected:
  PetWindowOperation() : state_(f_.manage(app::Settings{})), steps_(state_) {}

  // Returns a copy, and the lock is released at the end of the statement, so a check on the copy
  // cannot block the code under test.
  app::PetWindowOperationState operation() { return **state_.pet_window_operation.lock(); }
  // Writes the phase directly, past the checks of enter_pet_window_phase, which refuses a window
  // that is busy or in display recovery.
  void set_phase(PetWindowOperationPhase phase) {
    (*state_.pet_window_operation.lock())->phase = phase;
  }
  void set_recovery(bool active) { (*state_.display_recovery.lock())->active = active; }
  // True asks for a visibility sync, false for a resize that saves its position.
  PetWindowUpdateDecision request(bool visibility) {
    auto decision = request_pet_window_update(state_, visibility);
    EXPECT_TRUE(decision.ok()) << decision.error();
    return *decision;
  }
  static bool deferred(const PetWindowUpdateDecision& d) {
    return std::holds_alternative<Deferred>(d);
  }
  // Only for a decision that must be RunNow: std::get throws on a deferred one, after the
  // expectation has been recorded.
  static PetWindowUpdates batch(const PetWindowUpdateDecision& d) {
    EXPECT_TRUE(std::holds_alternative<RunNow>(d));
    return std::get<RunNow>(d).updates;
  }
  // The phase must already be Updating, taken by a RunNow decision or set by the test. The run
  // itself gives it back.
  core::Status run(PetWindowUpdates updates, bool allow_persistence = true) {
    return run_pet_window_updates(f_.app(), state_, steps_, updates, allow_persistence);
  }
  std::optional<app::PetWindowPosition> stored_position() {
    return (*state_.settings.lock())->pet_position;
  }
  void expect_idle_with(PetWindowUpdates pending) {
    const auto op = operation();
    EXPECT_EQ(op.phase, PetWindowOperationPhase::Idle);
    EXPECT_EQ(op.pending_visibility, pending.visibility);
    EXPECT_EQ(op.pending_resize, pending.resize);
  }

  // The order of these members matters: the state comes from the fixture, and the steps keep a
  // reference to the state.
  test::AppFixture f_;
  app::AppState& state_;
  RecordingSteps steps_;
};

using Log = std::vector<std::string>;

// The request itself takes the Updating phase, so its caller owes a run. That run returns the
// window to Idle.
TEST_F(PetWindowOperation, AnIdleWindowRunsARequestAtOnce) {
  const auto visibility = request(true);
  EXPECT_EQ(batch(visibility), (PetWindowUpdates{true, std::nullopt}));
  EXPECT_EQ(operation().phase, PetWindowOperationPhase::Updating);
  ASSERT_TRUE(run(batch(visibility)).ok());
  EXPECT_EQ(steps_.log, Log{"visibility"});
  expect_idle_with({});

  const auto resize = request(false);
  EXPECT_EQ(batch(resize), (PetWindowUpdates{false, kPersist}));
  ASSERT_TRUE(run(batch(resize)).ok());
  EXPECT_EQ(steps_.log, (Log{"visibility", "resize"}));
  EXPECT_EQ(stored_position(), (app::PetWindowPosition{100, 200}));
  expect_idle_with({});
}

// Two requests made during the drag collapse into one waiting resize.
TEST_F(PetWindowOperation, ScaleChangesDuringADragResizeOnceWhenItEnds) {
  ASSERT_TRUE(enter_pet_window_phase(state_, PetWindowOperationPhase::Dragging).ok());
  EXPECT_TRUE(deferred(request(false)));
  EXPECT_TRUE(deferred(request(false)));
  EXPECT_EQ(operation().phase, PetWindowOperationPhase::Dragging);
  EXPECT_TRUE(steps_.log.empty());

  // The end of the drag takes Updating and drains what waited.
  set_phase(PetWindowOperationPhase::Updating);
  // An empty batch is enough, since the run also picks up the work that was waiting.
  ASSERT_TRUE(run({false, std::nullopt}).ok());
  EXPECT_EQ(steps_.log, Log{"resize"});
  EXPECT_EQ(stored_position(), (app::PetWindowPosition{100, 200}));
  expect_idle_with({});
}

// Three deferred requests leave one resize and one visibility sync. They run after the first
// batch, resize first, although the visibility sync was asked for last.
TEST_F(PetWindowOperation, WorkQueuedMeanwhileRunsOnceResizeFirst) {
  const auto first = request(true);
  EXPECT_TRUE(deferred(request(false)));
  EXPECT_TRUE(deferred(request(false)));
  EXPECT_TRUE(deferred(request(true)));
  ASSERT_TRUE(run(batch(first)).ok());
  EXPECT_EQ(steps_.log, (Log{"visibility", "resize", "visibility"}));
  expect_idle_with({});
}

// The new resize does not cut into the current pass: its visibility sync comes first, and the next
// pass takes the resize.
TEST_F(PetWindowOperation, AResizeAskedForDuringAPassRunsAfterThatPassesVisibility) {
  steps_.during_resize = [this] { EXPECT_TRUE(deferred(request(false))); };
  set_phase(PetWindowOperationPhase::Updating);
  ASSERT_TRUE(run({true, kPersist}).ok());
  EXPECT_EQ(steps_.log, (Log{"resize", "visibility", "resize"}));
  expect_idle_with({});
}

// Merging keeps the stronger mode, so a waiting resize that would not save its position does so
// once a normal request joins it.
TEST_F(PetWindowOperation, ANewResizeRequestUpgradesAWaitingResizeOnly) {
  set_phase(PetWindowOperationPhase::Updating);
  (*state_.pet_window_operation.lock())->pending_resize = kOnly;
  EXPECT_TRUE(deferred(request(false)));
  EXPECT_EQ(operation().pending_resize, kPersist);
}

// Recovery holds work back independently of the phase: both requests are recorded while the phase
// stays Idle.
TEST_F(PetWindowOperation, DisplayRecoveryDefersRequestsEvenWhenIdle) {
  set_recovery(true);
  EXPECT_TRUE(deferred(request(false)));
  EXPECT_TRUE(deferred(request(true)));
  expect_idle_with({true, kPersist});
  EXPECT_TRUE(steps_.log.empty());

  // Entering a phase is refused meanwhile; finishing hands nothing out.
  EXPECT_EQ(enter_pet_window_phase(state_, PetWindowOperationPhase::Dragging).error(),
            kRecoveryInProgress);
  set_phase(PetWindowOperationPhase::Updating);
  // Recovery makes this result empty even though work is waiting. The phase is released and the
  // work stays queued.
  EXPECT_EQ(*finish_pet_window_mutation(state_), std::nullopt);
  expect_idle_with({true, kPersist});

  // The end of a recovery that ran out of retries runs the work without storing a position.
  set_recovery(false);
  set_phase(PetWindowOperationPhase::Updating);
  // With recovery over, the same call hands the waiting work out, and the caller must run it.
  auto waiting = finish_pet_window_mutation(state_);
  ASSERT_TRUE(waiting.ok() && waiting->has_value());
  ASSERT_TRUE(run(**waiting, false).ok());
  EXPECT_EQ(steps_.log, (Log{"resize", "visibility"}));
  EXPECT_EQ(stored_position(), std::nullopt);
  EXPECT_FALSE(fs::exists(f_.settings_file()));
}

// The ban on saving belongs to the batch passed in. A resize requested while it runs forms a later
// pass and saves as usual.
TEST_F(PetWindowOperation, OnlyTheBatchHandedInLosesItsPositionPersistence) {
  steps_.stage = PhysicalPosition{1, 1};
  steps_.during_resize = [this] {
    EXPECT_TRUE(deferred(request(false)));
    steps_.stage = PhysicalPosition{100, 200};
    // The outer hook changes the stage before its step returns, so both resizes report (100, 200).
    // This look from inside the second one is what shows that the first was not stored.
    steps_.during_resize = [this] { EXPECT_EQ(stored_position(), std::nullopt); };
  };
  set_phase(PetWindowOperationPhase::Updating);
  ASSERT_TRUE(run({false, kPersist}, false).ok());
  EXPECT_EQ(steps_.log, (Log{"resize", "resize"}));
  EXPECT_EQ(stored_position(), (app::PetWindowPosition{100, 200}));
}

// Recovery is looked at again after the resize. The run then skips both the save and the
// visibility sync, puts the whole batch back, and still returns success.
TEST_F(PetWindowOperation, RecoveryStartingDuringAResizeParksTheWorkUntilItEnds) {
  steps_.during_resize = [this] { set_recovery(true); };
  set_phase(PetWindowOperationPhase::Updating);
  ASSERT_TRUE(run({true, kPersist}).ok());
  EXPECT_EQ(steps_.log, Log{"resize"});
  EXPECT_EQ(stored_position(), std::nullopt);
  expect_idle_with({true, kPersist});

  // A resize that reports no stage position parks the same way.
  steps_.stage.reset();
  // Recovery is still active here, and the visibility sync parked by the first run is still
  // waiting.
  set_phase(PetWindowOperationPhase::Updating);
  ASSERT_TRUE(run({false, kPersist}).ok());
  EXPECT_EQ(steps_.log, (Log{"resize", "resize"}));
  expect_idle_with({true, kPersist});

  steps_.stage = PhysicalPosition{100, 200};
  set_recovery(false);
  set_phase(PetWindowOperationPhase::Updating);
  // Both parked runs come back as a single batch, hence one resize and one visibility sync at the
  // end of the log.
  ASSERT_TRUE(run(**finish_pet_window_mutation(state_)).ok());
  EXPECT_EQ(steps_.log, (Log{"resize", "resize", "resize", "visibility"}));
  EXPECT_EQ(stored_position(), (app::PetWindowPosition{100, 200}));
  expect_idle_with({});
}

// A failure at the resize or the save ends the pass before its visibility sync, so both parts are
// queued again and the window goes Idle. The resize keeps the mode it was allowed: without
// persistence it returns as kOnly, unless a newer request has already queued kPersist.
TEST_F(PetWindowOperation, AFailedResizeOrPositionSaveIsQueuedAgain) {
  const struct {
    const char* name;
    bool unwritable_settings;
    bool newer_request_meanwhile;
    bool allow_persistence;
    PetWindowUpdates pending_after;
  } cases[] = {
      {"resize refused", false, false, true, {true, kPersist}},
      {"resize refused, without persistence", false, false, false, {true, kOnly}},
      {"a newer resize stays queued", false, true, false, {true, kPersist}},
      {"position save failed", true, false, true, {true, kPersist}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::AppFixture f;
    app::AppState& state = f.manage(app::Settings{});
    RecordingSteps steps(state);
    if (c.unwritable_settings) {
      // Creates a directory where the settings file belongs, so the resize succeeds and writing
      // the position fails.
      fs::create_directories(f.settings_file() / "in-the-way");
    } else {
      steps.resize_error = "pet geometry is blocked by an active video handoff";
    }
    if (c.newer_request_meanwhile) {
      steps.during_resize = [&] {
        EXPECT_TRUE(std::holds_alternative<Deferred>(*request_pet_window_update(state, false)));
      };
    }
    (*state.pet_window_operation.lock())->phase = PetWindowOperationPhase::Updating;
    auto failed =
        run_pet_window_updates(f.app(), state, steps, {true, kPersist}, c.allow_persistence);
    ASSERT_FALSE(failed.ok());
    if (!c.unwritable_settings) {
      EXPECT_EQ(failed.error(), "pet geometry is blocked by an active video handoff");
    }
    EXPECT_EQ(steps.log, Log{"resize"});
    const auto op = **state.pet_window_operation.lock();
    EXPECT_EQ(op.phase, PetWindowOperationPhase::Idle);
    EXPECT_EQ((PetWindowUpdates{op.pending_visibility, op.pending_resize}), c.pending_after);
  }
}

// A failed sync is not retried by the run itself. It stays queued with the window Idle, and the
// next request, here for a resize, gets both in one batch.
TEST_F(PetWindowOperation, AFailedVisibilitySyncWaitsForTheNextRequest) {
  steps_.visibility_error = "visibility refused";
  set_phase(PetWindowOperationPhase::Updating);
  auto failed = run({true, std::nullopt});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "visibility refused");
  expect_idle_with({true, std::nullopt});

  steps_.visibility_error.reset();
  const auto next = request(false);
  EXPECT_EQ(batch(next), (PetWindowUpdates{true, kPersist}));
  ASSERT_TRUE(run(batch(next)).ok());
  EXPECT_EQ(steps_.log, (Log{"visibility", "resize", "visibility"}));
}

// Finishing with nothing queued releases the window. With work queued it returns that work, clears
// it from the queue and keeps Updating, so nobody else can start before the caller runs it.
// Aborting releases the window and leaves the queue as it is.
TEST_F(PetWindowOperation, FinishAndAbortEndThePhase) {
  set_phase(PetWindowOperationPhase::Updating);
  EXPECT_EQ(*finish_pet_window_mutation(state_), std::nullopt);
  expect_idle_with({});

  set_phase(PetWindowOperationPhase::Updating);
  EXPECT_TRUE(deferred(request(true)));
  EXPECT_EQ(*finish_pet_window_mutation(state_), (PetWindowUpdates{true, std::nullopt}));
  EXPECT_EQ(operation().phase, PetWindowOperationPhase::Updating);

  EXPECT_TRUE(deferred(request(false)));
  abort_pet_window_mutation(state_);
  expect_idle_with({false, kPersist});
}

// Entering Dragging clears the last recorded stage position, so a drag does not start with an old
// one. Entering Updating keeps it.
TEST_F(PetWindowOperation, EnteringAPhaseNeedsAnIdleWindow) {
  (*state_.pet_window_operation.lock())->drag_stage_position = app::WindowPosition{5, 6};
  ASSERT_TRUE(enter_pet_window_phase(state_, PetWindowOperationPhase::Dragging).ok());
  EXPECT_EQ(operation().drag_stage_position, std::nullopt);
  // A refused entry leaves the current holder's phase alone.
  EXPECT_EQ(enter_pet_window_phase(state_, PetWindowOperationPhase::Updating).error(),
            kPetWindowBusy);
  EXPECT_EQ(operation().phase, PetWindowOperationPhase::Dragging);

  set_phase(PetWindowOperationPhase::Idle);
  (*state_.pet_window_operation.lock())->drag_stage_position = app::WindowPosition{5, 6};
  ASSERT_TRUE(enter_pet_window_phase(state_, PetWindowOperationPhase::Updating).ok());
  EXPECT_EQ(operation().drag_stage_position, (app::WindowPosition{5, 6}));
}

// Each function needs both locks, so poisoning either one makes it fail, and a failed request must
// leave nothing queued.
TEST(PetWindowOperationLocks, PoisonedLocksFailWithoutChangingAnything) {
  for (bool operation_lock : {true, false}) {
    SCOPED_TRACE(operation_lock ? "operation lock" : "recovery-state lock");
    app::AppState state{app::Settings{}};
    if (operation_lock) {
      test::poison(state.pet_window_operation);
    } else {
      test::poison(state.display_recovery);
    }
    EXPECT_EQ(request_pet_window_update(state, true).error(), core::kPoisonedLock);
    EXPECT_EQ(finish_pet_window_mutation(state).error(), core::kPoisonedLock);
    EXPECT_EQ(enter_pet_window_phase(state, PetWindowOperationPhase::Dragging).error(),
              core::kPoisonedLock);
    abort_pet_window_mutation(state);
    // The state can be read back only when its own lock is the intact one.
    if (!operation_lock) {
      const auto op = **state.pet_window_operation.lock();
      EXPECT_EQ(op.phase, PetWindowOperationPhase::Idle);
      EXPECT_FALSE(op.pending_visibility);
    }
  }
}

// The recovery lock goes bad inside the resize, so the run fails when it next needs it. The batch
// must still be queued again and the phase released, or the window would stay busy for good.
TEST(PetWindowOperationLocks, APoisonedLockDuringARunRequeuesTheWork) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  RecordingSteps steps(state);
  steps.check_locks = false;
  steps.during_resize = [&] { test::poison(state.display_recovery); };
  (*state.pet_window_operation.lock())->phase = PetWindowOperationPhase::Updating;
  auto failed = run_pet_window_updates(f.app(), state, steps, {true, kPersist}, true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), core::kPoisonedLock);
  const auto op = **state.pet_window_operation.lock();
  EXPECT_EQ(op.phase, PetWindowOperationPhase::Idle);
  EXPECT_TRUE(op.pending_visibility);
  EXPECT_EQ(op.pending_resize, kPersist);
}

// Requests from several threads: never two runs at once, and nothing left waiting at the end.
TEST(PetWindowOperationThreads, RequestsFromManyThreadsNeverOverlapAndAllDrain) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> resizes{0};
  // Counts how many threads are inside a step at once and takes no lock of its own, so it would
  // not hide an overlap by serializing the threads.
  class CountingSteps final : public PetWindowSteps {
  public:
    CountingSteps(std::atomic<int>& inside, std::atomic<int>& overlaps, std::atomic<int>& resizes)
        : inside_(inside), overlaps_(overlaps), resizes_(resizes) {}
    core::Result<std::optional<PhysicalPosition>> apply_pet_window_size_inner() override {
      step();
      ++resizes_;
      return std::optional<PhysicalPosition>(); // nothing to store: no file writes
    }
    core::Status sync_pet_window_visibility_inner() override {
      step();
      return {};
    }

  private:
    void step() {
      // The increment returns the new count, so anything above 1 means another thread is inside a
      // step too. The yield below gives others a chance to enter before the count drops.
      if (++inside_ > 1) {
        ++overlaps_;
      }
      std::this_thread::yield();
      --inside_;
    }
    std::atomic<int>& inside_;
    std::atomic<int>& overlaps_;
    std::atomic<int>& resizes_;
  } steps(inside, overlaps, resizes);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Adding t shifts the pattern, so at the same i two threads ask for one kind of work and
        // two for the other.
        auto decision = request_pet_window_update(state, (i + t) % 2 == 0);
        ASSERT_TRUE(decision.ok());
        // A thread told Deferred just goes on: whichever thread is running takes over its work.
        if (auto* now = std::get_if<RunNow>(&*decision)) {
          ASSERT_TRUE(run_pet_window_updates(f.app(), state, steps, now->updates, true).ok());
        }
      }
    });
  }
  // Joining first means that no run is under way when the counters and the final state are read.
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(resizes.load(), 0);
  // A request deferred just as a run ends is the delicate case. If the check for waiting work and
  // the release of the phase were not one step, it could be left in the queue here.
  const auto op = **state.pet_window_operation.lock();
  EXPECT_EQ(op.phase, PetWindowOperationPhase::Idle);
  EXPECT_FALSE(op.pending_visibility);
  EXPECT_EQ(op.pending_resize, std::nullopt);
}

} // namespace
} // namespace zorlan::windows
