// The pet window's tutorial geometry: its open and close under the mutation guard, the three
// commands, the retrying close, its re-arming and the two deadlines.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "skills/skill_tutorial/geometry_close.h"
#include "skills/skill_tutorial/skill_tutorial_commands.h"
#include "skills/skill_tutorial/tutorial_geometry.h"
#include "skills/skill_tutorial/skill_tutorial_fixture.h"
#include "support/dispatch_reply.h"
#include "windows/pet_window_operation.h"
#include "windows/state_helpers.h"

#include <gtest/gtest.h>
#include <functional>
#include <thread>

namespace zorlan::skills {
namespace {

using std::chrono::milliseconds;

// The helpers are public because the case tables reach them through a TutorialGeometryTest
// reference, which protected access from a test's derived class would not allow. They share one
// state: a drag() left running makes the next close() fail until end_drag().
class TutorialGeometryTest : public test::SkillTutorialFixture, public testing::Test {
public:
  core::Result<bool> open(const std::string& id) {
    return update_pet_skill_tutorial_open(app(), state_, hooks_, true, id, false);
  }
  // An id closes only the presentation it names: "tut-2" against an open "tut-1" gives a
  // successful result holding false, not an error. With nullopt the open geometry goes whatever
  // its id is.
  core::Result<bool> close(std::optional<std::string> id) {
    return update_pet_skill_tutorial_open(app(), state_, hooks_, false, std::move(id), false);
  }
  void drag() {
    // A failed ASSERT returns from this helper only. The calling test runs on, with the failure
    // recorded but no drag under way.
    ASSERT_TRUE(
        windows::enter_pet_window_phase(state_, app::PetWindowOperationPhase::Dragging).ok());
  }
  void end_drag() { windows::abort_pet_window_mutation(state_); }
};

TEST_F(TutorialGeometryTest, OpenAndCloseReshapeThePetWindowAndKeepTheRecord) {
  ASSERT_TRUE(open("tut-1").value());
  EXPECT_TRUE(state_.skill_tutorial_open.load());
  // The override takes over the pet_scale of 0.25 that the fixture wrote into the settings.
  EXPECT_EQ(tutorial_scale(), 0.25);
  EXPECT_EQ(pet_height(), 214); // the tutorial layout: at least 214 points high
  ASSERT_TRUE(geometry());
  EXPECT_EQ(geometry()->correlation_id, "tut-1");
  EXPECT_FALSE(geometry()->acknowledged);
  EXPECT_FALSE(geometry()->handoff);
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);

  // A close for another presentation changes nothing.
  EXPECT_FALSE(close("tut-2").value());
  EXPECT_EQ(geometry()->correlation_id, "tut-1");
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);

  ASSERT_TRUE(close("tut-1").value());
  EXPECT_FALSE(state_.skill_tutorial_open.load());
  EXPECT_EQ(tutorial_scale(), std::nullopt);
  // 161 is the compact height the fixture started with, so the close undoes the growth to 214
  // completely.
  EXPECT_EQ(pet_height(), 161);
  EXPECT_FALSE(geometry());
}

TEST_F(TutorialGeometryTest, RefusalsLeaveEverythingAsItWas) {
  ASSERT_TRUE(open("tut-1").value());
  const auto frame = surface_.pet;
  // Each case arranges one obstacle on top of the open "tut-1" and then acts. The lambdas get the
  // test as an argument, so the table itself captures nothing.
  const struct {
    const char* name;
    std::function<void(TutorialGeometryTest&)> arrange;
    std::function<core::Result<bool>(TutorialGeometryTest&)> act;
    const char* error;
  } cases[] = {
      {"dragged", [](auto& t) { t.drag(); }, [](auto& t) { return t.close("tut-1"); },
       "pet window is already being dragged or updated"},
      {"display recovery",
       [](auto& t) { t.state_.display_recovery.lock().value()->active = true; },
       [](auto& t) { return t.open("tut-2"); }, "pet display recovery is in progress"},
      {"open without an id", [](auto&) {},
       [](auto& t) {
         // Called directly because open() takes a plain string and so cannot leave the id out.
         return update_pet_skill_tutorial_open(t.app(), t.state_, t.hooks_, true, std::nullopt,
                                               false);
       },
       kGeometryNeedsCorrelationId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    auto refused = c.act(*this);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.error);
    EXPECT_TRUE(state_.skill_tutorial_open.load());
    EXPECT_EQ(geometry()->correlation_id, "tut-1");
    EXPECT_EQ(surface_.pet, frame);
    // Both obstacles are cleared after each case, whichever was arranged. Otherwise the drag of
    // the first case would still be on when the second one runs.
    end_drag();
    state_.display_recovery.lock().value()->active = false;
  }
}

TEST_F(TutorialGeometryTest, OpeningOverOpenGeometryOnlyRecordsTheNewPresentation) {
  ASSERT_TRUE(open("tut-1").value());
  // The count and the frame are taken after the first open, so the comparisons below see only what
  // the second open does.
  const int captures = surface_.captures;
  const auto frame = surface_.pet;
  ASSERT_TRUE(open("tut-2").value());
  EXPECT_EQ(surface_.captures, captures); // no cover taken
  EXPECT_EQ(surface_.pet, frame);
  EXPECT_EQ(geometry()->correlation_id, "tut-2");
}

// Mend: a poisoned settings or override lock used to leave the flag set on a compact window.
TEST_F(TutorialGeometryTest, APoisonedLockPutsTheFlagBack) {
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    // Each pass builds its own world, so the lock poisoned in the first pass cannot decide the
    // second.
    test::SkillTutorialFixture world;
    if (which == 0) {
      test::poison(world.state_.settings);
    } else {
      test::poison(world.state_.skill_tutorial_pet_scale);
    }
    auto refused = update_pet_skill_tutorial_open(world.app(), world.state_, world.hooks_, true,
                                                  "tut-1", false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), core::kPoisonedLock);
    // The flag, the height, the record and the phase are checked, but not the scale override:
    // tutorial_scale() reads through the very lock that the second pass poisons.
    EXPECT_FALSE(world.state_.skill_tutorial_open.load());
    EXPECT_EQ(world.pet_height(), 161);
    EXPECT_FALSE(world.geometry());
    EXPECT_EQ(world.phase(), app::PetWindowOperationPhase::Idle);
  }
}

class SkillTutorialCommandsTest : public TutorialGeometryTest {
protected:
  // The body runs after all members are built, so dispatcher_ and services_ are ready to bind.
  // EXPECT is used because an ASSERT contains a return that a constructor does not accept.
  SkillTutorialCommandsTest() { EXPECT_TRUE(bind_skill_tutorial_commands(dispatcher_, services_).ok()); }
  app::commands::Reply call(const std::string& name, const std::string& window,
                            const std::string& body) {
    return test::dispatch_and_run(dispatcher_, runtime_, {name, window, body});
  }
  // A command's boolean travels as JSON text, so a refusal by id compares equal to "false" and
  // stays distinct from a reject.
  static app::commands::Reply answer(bool value) {
    return app::commands::resolve(value ? "true" : "false");
  }

  // Keep this order: members are built in the order they are declared, and dispatcher_ is given
  // runtime_.
  core::ManualExecutor runtime_;
  app::commands::Dispatcher dispatcher_{app(), runtime_, app::commands::command_table()};
  TutorialGeometryServices services_ = services();
};

TEST_F(SkillTutorialCommandsTest, AcknowledgeCancelAndCloseAnswerForTheirOwnPresentationOnly) {
  ASSERT_TRUE(open("tut-1").value());
  const std::string mine = R"({"correlationId":"tut-1"})";
  const std::string other = R"({"correlationId":"tut-2"})";
  EXPECT_EQ(call("acknowledge_pet_skill_tutorial_presentation", "pet", mine), answer(true));
  // A repeated acknowledgement is still answered with true, so sending it twice does no harm.
  EXPECT_EQ(call("acknowledge_pet_skill_tutorial_presentation", "pet", mine), answer(true));
  EXPECT_TRUE(geometry()->acknowledged);
  EXPECT_EQ(call("acknowledge_pet_skill_tutorial_presentation", "pet", other), answer(false));
  EXPECT_EQ(call("cancel_pet_skill_tutorial_presentation", "main", other), answer(false));
  EXPECT_EQ(call("set_pet_skill_tutorial_open", "pet", R"({"open":false,"correlationId":"tut-2"})"),
            answer(false));
  // The cancel for "tut-2" armed no close task, and the "tut-1" record stands.
  EXPECT_EQ(timers_.pending(), 0u);
  EXPECT_EQ(geometry()->correlation_id, "tut-1");

  // Opening is the presentation's alone; the window refusal comes first.
  const std::string open_it = R"({"open":true,"correlationId":"tut-1"})";
  EXPECT_EQ(call("set_pet_skill_tutorial_open", "pet", open_it),
            app::commands::reject("pet tutorial geometry can only be opened by native presentation"));
  // This request breaks both rules, the wrong window and an open from a command. The window text
  // in the reply shows which one is checked first.
  EXPECT_EQ(call("set_pet_skill_tutorial_open", "main", open_it),
            app::commands::reject("pet tutorial geometry can only be changed by the pet window"));
  EXPECT_EQ(call("acknowledge_pet_skill_tutorial_presentation", "pet", R"({"correlationId":"a b"})"),
            app::commands::reject("invalid skill tutorial correlation id"));

  // Two cancels start one close task; the resize happens in it, not in the command.
  EXPECT_EQ(call("cancel_pet_skill_tutorial_presentation", "main", mine), answer(true));
  EXPECT_EQ(call("cancel_pet_skill_tutorial_presentation", "main", mine), answer(true));
  EXPECT_EQ(timers_.pending(), 1u);
  EXPECT_TRUE(geometry());
  // The first attempt is due without delay, so advancing by zero is enough to run it.
  timers_.advance(milliseconds(0));
  EXPECT_FALSE(geometry());
  EXPECT_FALSE(pending_close());
  EXPECT_EQ(pet_height(), 161);
}

// While the pet is dragged the close fails at once and is retried after 100, 200, 400 ... ms,
// so it lands at the first attempt after the drag ends.
TEST(TutorialCloseRetry, AttemptsAt0_100_300_700AndTheCompactLayoutReturns) {
  // The waits double, so attempts fall at 0, 100, 300, 700 and 1500 ms. A drag that ends at 1450
  // has blocked the one at 700, and the close lands at 1500.
  const struct {
    int drag_ends_at;
    int closed_at;
  } cases[] = {{50, 100}, {250, 300}, {650, 700}, {1450, 1500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drag_ends_at);
    // A new world for each case starts without the record, timers or window size left by the one
    // before.
    test::SkillTutorialFixture w;
    const TutorialGeometryServices s = w.services();
    ASSERT_TRUE(update_pet_skill_tutorial_open(w.app(), w.state_, w.hooks_, true, "tut-1", false)
                    .value());
    ASSERT_TRUE(
        windows::enter_pet_window_phase(w.state_, app::PetWindowOperationPhase::Dragging).ok());
    ASSERT_TRUE(schedule_pet_skill_tutorial_geometry_close(s, "tut-1").value());
    w.timers_.advance(milliseconds(c.drag_ends_at));
    EXPECT_TRUE(w.geometry());
    windows::abort_pet_window_mutation(w.state_); // the drag ends
    // Stops one millisecond short of the attempt: for a drag ending at 250 it advances 300 - 250 -
    // 1 = 49, to 299. The tutorial layout must still be there.
    w.timers_.advance(milliseconds(c.closed_at - c.drag_ends_at - 1));
    EXPECT_TRUE(w.geometry());
    EXPECT_EQ(w.pet_height(), 214);
    w.timers_.advance(milliseconds(1));
    EXPECT_FALSE(w.geometry());
    EXPECT_EQ(w.pet_height(), 161);
    EXPECT_FALSE(w.pending_close());
    EXPECT_EQ(w.timers_.pending(), 0u);
  }
}

TEST_F(TutorialGeometryTest, ACloseGivesUpAfter65SecondsAndIsReArmed) {
  ASSERT_TRUE(open("tut-1").value());
  drag();
  ASSERT_TRUE(schedule_pet_skill_tutorial_geometry_close(services(), "tut-1").value());
  // The drag lasts through all 75 seconds, so each attempt fails until the task stops trying.
  timers_.advance(std::chrono::seconds(75));
  ASSERT_TRUE(pending_close());
  // The record outlives its task, with task_running false. That is what the later retry call finds
  // and starts again.
  EXPECT_FALSE(pending_close()->task_running);
  EXPECT_EQ(timers_.pending(), 0u);
  end_drag();
  // The drag is over by now, so a leftover retry would succeed here and remove the geometry.
  timers_.advance(std::chrono::seconds(10));
  EXPECT_TRUE(geometry()); // nothing retries on its own

  // The main window's focus re-arms it.
  retry_pending_pet_skill_tutorial_geometry_close(services());
  timers_.advance(milliseconds(0));
  EXPECT_FALSE(geometry());
  EXPECT_FALSE(pending_close());
}

TEST_F(TutorialGeometryTest, TheDeadlinesCloseUnacknowledgedAt17sAndAnyAt125s) {
  // Acknowledged at 10 s: open past 17 s, closed at 125 s.
  ASSERT_TRUE(open("tut-1").value());
  schedule_pet_skill_tutorial_geometry_timeouts(services(), "tut-1");
  timers_.advance(std::chrono::seconds(10));
  ASSERT_TRUE(acknowledge_skill_tutorial_geometry(state_, "tut-1").value());
  // The clock is now at 10 + 100 = 110 s, past the 17 s deadline that the acknowledgement disarmed
  // and short of the one at 125 s.
  timers_.advance(std::chrono::seconds(100));
  EXPECT_TRUE(geometry());
  // 110 + 15 = 125 s: the later deadline closes the geometry although it was acknowledged.
  timers_.advance(std::chrono::seconds(15));
  EXPECT_FALSE(geometry());

  // Never acknowledged: closed at 17 s.
  ASSERT_TRUE(open("tut-2").value());
  schedule_pet_skill_tutorial_geometry_timeouts(services(), "tut-2");
  timers_.advance(milliseconds(16999));
  EXPECT_TRUE(geometry());
  timers_.advance(milliseconds(1));
  EXPECT_FALSE(geometry());

  // Replaced by a newer presentation: the old deadlines find nothing of theirs.
  ASSERT_TRUE(open("tut-3").value());
  schedule_pet_skill_tutorial_geometry_timeouts(services(), "tut-3");
  // Closes "tut-3" while both its deadlines are still armed, so they come due with "tut-4" open.
  ASSERT_TRUE(close(std::nullopt).value());
  ASSERT_TRUE(open("tut-4").value());
  // 130 s passes both old deadlines. None were scheduled for "tut-4", so if it closed, a deadline
  // of "tut-3" would have done it.
  timers_.advance(std::chrono::seconds(130));
  ASSERT_TRUE(geometry());
  EXPECT_EQ(geometry()->correlation_id, "tut-4");
}

// The close task on a worker is inside its resize, waiting for the main thread, while the main
// thread acknowledges: the acknowledgement must not wait for that task.
TEST_F(TutorialGeometryTest, AMainThreadAcknowledgementDoesNotWaitForACloseTask) {
  ASSERT_TRUE(open("tut-1").value());
  // Holding the pool keeps the close from running on this thread when the timer fires. The job
  // waits until the worker below releases it.
  blocking_.hold();
  ASSERT_TRUE(schedule_pet_skill_tutorial_geometry_close(services(), "tut-1").value());
  timers_.advance(milliseconds(0));
  ASSERT_EQ(blocking_.waiting(), 1u);
  std::thread worker([this] { blocking_.release(); });
  desktop_.manual_main_thread().wait_for_task(); // the close's main-thread step is queued
  // Only this thread can run the queued step, and it does so on the next line. If the close held a
  // lock that the acknowledgement needs, the two would wait for each other for ever.
  EXPECT_TRUE(acknowledge_skill_tutorial_geometry(state_, "tut-1").value());
  desktop_.manual_main_thread().run_pending();
  // Joining must come after run_pending(): the worker cannot finish its close until the
  // main-thread step has run.
  worker.join();
  EXPECT_FALSE(geometry());
  EXPECT_EQ(pet_height(), 161);
}

} // namespace
} // namespace zorlan::skills
