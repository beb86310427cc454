// finish_skill_tutorial_handoff: the check of the hand-off record, the try-lock, the wait for
// the pet window, and the reset of `finishing` when the finish fails after its check.

#include "skills/skill_tutorial/handoff_finish.h"
#include "skills/skill_tutorial/skill_tutorial_fixture.h"
#include "windows/main_window_presentation.h"
#include "windows/state_helpers.h"

#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zorlan::skills {
namespace {

using std::chrono::milliseconds;

// The check is a plain function of the record and the present situation, so it is tested without
// windows or threads. One matching pair is the base, and each case spoils a single thing in it.
TEST(SkillTutorialHandoffCheck, EachConditionAloneRefuses) {
  const std::optional<std::string> uid = "uid-1";
  const std::optional<std::string> other_uid = "uid-2";
  const std::optional<std::string> no_uid;
  const app::ActivePetSkillTutorialGeometry good{"tut-1", app::SkillTutorialHandoff{"srv-1", uid, 4, 9, false},
                                                 true};
  // The values mirror the record: the same presentation, pet and account, main window presentation
  // 4 and epoch 9, with both windows visible.
  const SkillTutorialHandoffNow now{"tut-1", "srv-1", "srv-1", uid, 4, 9, true, true};
  // The base has to pass first; otherwise a case could be refused for a reason other than the one
  // it names.
  ASSERT_TRUE(skill_tutorial_handoff_can_finish(good, now));
  using Change = std::function<void(std::optional<app::ActivePetSkillTutorialGeometry>&,
                                    SkillTutorialHandoffNow&)>;
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"1 no geometry", [](auto& g, auto&) { g.reset(); }},
      {"1 another presentation", [](auto& g, auto&) { g->correlation_id = "tut-2"; }},
      {"2 not the active pet", [](auto&, auto& n) { n.active_pet_id = "srv-2"; }},
      {"3 main hidden", [](auto&, auto& n) { n.main_window_visible = false; }},
      {"4 pet hidden", [](auto&, auto& n) { n.pet_window_visible = false; }},
      {"5 not acknowledged", [](auto& g, auto&) { g->acknowledged = false; }},
      {"6 no hand-off record", [](auto& g, auto&) { g->handoff.reset(); }},
      {"7 another pet", [](auto& g, auto&) { g->handoff->pet_id = "srv-2"; }},
      {"8 another account", [&](auto&, auto& n) {
         n = {n.correlation_id, n.pet_id, n.active_pet_id, other_uid, 4, 9, true, true};
       }},
      {"8 signed out", [&](auto&, auto& n) {
         n = {n.correlation_id, n.pet_id, n.active_pet_id, no_uid, 4, 9, true, true};
       }},
      {"9 main presented again", [](auto&, auto& n) { n.main_window_presentation_id = 5; }},
      {"10 newer presentation", [](auto&, auto& n) { n.epoch = 10; }},
      {"11 already finishing", [](auto& g, auto&) { g->handoff->finishing = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh copies, so that no change carries over to the next.
    std::optional<app::ActivePetSkillTutorialGeometry> g = good;
    SkillTutorialHandoffNow n = now;
    c.change(g, n);
    EXPECT_FALSE(skill_tutorial_handoff_can_finish(g, n));
  }
}

// finish() runs the command on a worker, with window calls going to the manual main thread. The
// fixture starts in a state where a finish succeeds, so each test sets up only its own obstacle.
class HandoffFinishTest : public test::SkillTutorialFixture, public testing::Test {
protected:
  HandoffFinishTest() {
    desktop_.run_calls_on(desktop_.manual_main_thread());
    // The sequence and the epoch in the record below are both 3, and the record carries the
    // current main window presentation. If any of these differed, each finish would be declined as
    // out of date.
    state_.skill_tutorial_presentation_sequence = 3;
    **state_.active_skill_tutorial_geometry.lock() = app::ActivePetSkillTutorialGeometry{
        "tut-1",
        app::SkillTutorialHandoff{"srv-1", "uid-1", windows::main_window_presentation_id(), 3,
                                  false},
        true};
  }
  core::Result<bool> finish(const std::string& window = "main",
                            const std::string& pet_id = "srv-1") {
    return on_worker(
        [&] { return finish_skill_tutorial_handoff(services(), window, "tut-1", pet_id); });
  }
  // Both the geometry and its hand-off record must exist when this is called, since neither is
  // checked.
  bool finishing() { return geometry()->handoff->finishing; }
};

TEST_F(HandoffFinishTest, HidesTheMainWindowOnceAndOnlyOnce) {
  EXPECT_TRUE(finish().value());
  EXPECT_FALSE(desktop_.window("main").visible);
  EXPECT_TRUE(finishing());
  // The window is shown again so that its visibility cannot be the reason for the second refusal;
  // only the finishing flag, which stays set after a success, is left.
  desktop_.window("main").visible = true;
  EXPECT_FALSE(finish().value());
}

TEST_F(HandoffFinishTest, AHeldOrPoisonedGeometryLockIsReportedNotAwaited) {
  std::mutex m;
  std::condition_variable changed;
  bool held = false;
  bool release = false;
  // A second thread takes the geometry lock and keeps it until it is told to let go. It sets held
  // only after the lock is taken, so the test cannot go on too early.
  std::thread holder([&] {
    auto geometry = state_.active_skill_tutorial_geometry.lock();
    std::unique_lock lock(m);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return held; });
  }
  // The release comes only after this call returns, so a finish that waited for the lock would
  // hang the test instead of failing it.
  auto busy = finish();
  {
    std::lock_guard lock(m);
    release = true;
  }
  changed.notify_all();
  // Joining first makes sure the geometry lock is free again before the record is read and the
  // lock is poisoned.
  holder.join();
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), "try_lock failed because the operation would block");
  EXPECT_FALSE(finishing());

  // A poisoned lock gets its own message, so a caller can tell it from a lock that is merely busy.
  test::poison(state_.active_skill_tutorial_geometry);
  auto poisoned = finish();
  ASSERT_FALSE(poisoned.ok());
  EXPECT_EQ(poisoned.error(), "poisoned lock: another task failed inside");
  EXPECT_TRUE(desktop_.window("main").visible);
}

TEST_F(HandoffFinishTest, AHiddenPetIsAwaitedForOneSecond) {
  desktop_.window("pet").visible = false;
  const auto start = clock_.monotonic();
  // A pet window that stays hidden leads to false and not to an error.
  EXPECT_FALSE(finish().value());
  EXPECT_GE(clock_.monotonic() - start, milliseconds(1000));
  // The upper bound leaves room for one more 16 ms step, since the wait can run slightly past the
  // second.
  EXPECT_LT(clock_.monotonic() - start, milliseconds(1016 + 1));
  EXPECT_FALSE(finishing());
  EXPECT_TRUE(desktop_.window("main").visible);
}

TEST_F(HandoffFinishTest, AFailedHideResetsFinishingSoALaterFinishPasses) {
  desktop_.window("main").hide_error = "main window cannot hide";
  auto failed = finish();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "main window cannot hide");
  // The flag was set before the hide was tried. If it stayed set, the retry below would be
  // declined as already finishing and the main window could not be handed off any more.
  EXPECT_FALSE(finishing());
  desktop_.window("main").hide_error.reset();
  EXPECT_TRUE(finish().value());
}

TEST_F(HandoffFinishTest, RefusalsComeBeforeAnyWindowIsLookedAt) {
  const struct {
    const char* window;
    const char* pet_id;
    const char* error;
  } cases[] = {
      {"pet", "srv-1", "skill tutorial handoff can only be finished by the main window"},
      {"main", "", "Invalid pet id: "},
      {"main", "srv 1", "Invalid pet id: srv 1"},
  };
  // The desktop's call log is kept so that the end of the test can show that no refusal asked a
  // window for anything.
  const auto calls = desktop_.calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pet_id);
    auto refused = finish(c.window, c.pet_id);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.error);
  }
  EXPECT_EQ(desktop_.calls(), calls);
}

} // namespace
} // namespace zorlan::skills
