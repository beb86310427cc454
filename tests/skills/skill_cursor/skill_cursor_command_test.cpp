// `set_pet_skill_cursor`: the generation gate, the kinds, the 0.75 s install wait with its
// restore, and the visibility sync's failure path. The command runs on a worker thread while
// the test thread is the main thread.

#include "skills/skill_cursor/skill_cursor_command.h"
#include "skills/skill_cursor/skill_cursor_overlay.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"
#include "support/fake_pointer.h"
#include "support/fake_skill_cursor_desktop.h"
#include "windows/pet_window_fixture.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zorlan::skills {
namespace {

using namespace std::chrono_literals;

// A request runs through start() on its own thread, and finish() plays the main thread until it
// answers. Tests that must step in halfway call until_install_waits() between the two. The overlay
// reads the fake pet window's visibility at the time it is asked.
class SkillCursorCommandTest : public test::PetWindowFixture, public testing::Test {
protected:
  SkillCursorCommandTest() : state_(manage_with_local_pet()) {
    // The pet window has to be visible, or the overlay would suspend each install instead of
    // showing the cursor.
    desktop_.window("pet").visible = true;
  }

  std::future<core::Result<bool>> start(std::uint64_t generation, std::optional<std::string> kind) {
    // generation and kind are captured by value because the task may still run after start() has
    // returned and its parameters are gone.
    return std::async(std::launch::async, [this, generation, kind] {
      return set_pet_skill_cursor(services_, generation, kind);
    });
  }
  // Runs the main thread's work until the worker answers.
  core::Result<bool> finish(std::future<core::Result<bool>>& answer) {
    // The wait is short and repeated because the worker itself waits for main-thread work; a plain
    // get() here would leave both threads waiting for each other.
    while (answer.wait_for(1ms) != std::future_status::ready) {
      desktop_.manual_main_thread().run_pending();
    }
    return answer.get();
  }
  core::Result<bool> request(std::uint64_t generation, std::optional<std::string> kind) {
    auto answer = start(generation, std::move(kind));
    return finish(answer);
  }
  // Runs the main thread until the worker waits on its install timer.
  void until_install_waits() {
    // A pending timer is the sign that the worker has reached its install wait. Until then its
    // queued tasks must be run, or it would never get that far.
    while (timers_.pending() == 0) {
      desktop_.manual_main_thread().run_pending();
      std::this_thread::sleep_for(1ms);
    }
    // One more pass runs whatever was queued between the last pass and the moment the timer
    // appeared.
    desktop_.manual_main_thread().run_pending();
  }
  // The temporary lock lives until the end of the expression, so the number is copied while the
  // lock is still held.
  std::uint64_t stored() { return **state_.skill_cursor_sequence.lock(); }

  app::AppState& state_;
  test::FakeSkillCursorDesktop cursor_desktop_;
  test::FakePointer pointer_;
  SkillCursorOverlay overlay_{cursor_desktop_, pointer_, desktop_.timers(),
                              [this] { return desktop_.window("pet").visible; }};
  SkillCursorServices services_{app(), hooks_, overlay_};
};

TEST_F(SkillCursorCommandTest, OnlyNewerGenerationsAreApplied) {
  // The comparison is strict: 0 is not newer than the stored 0, so the request is declined with
  // false and not with an error.
  EXPECT_EQ(request(0, "wand").value(), false) << "the stored value starts at 0";
  EXPECT_FALSE(overlay_.installed());

  ASSERT_EQ(request(5, "wand").value(), true);
  EXPECT_TRUE(overlay_.installed());
  EXPECT_TRUE(state_.skill_cursor_active);
  // With 5 stored, 4 is older and 5 is equal. Both are declined, and the restore they ask for must
  // not reach the installed cursor.
  for (std::uint64_t late : {4U, 5U}) {
    EXPECT_EQ(request(late, std::nullopt).value(), false) << late;
    EXPECT_TRUE(overlay_.installed()) << late;
    EXPECT_TRUE(state_.skill_cursor_active) << late;
    EXPECT_EQ(stored(), 5U);
  }
}

TEST_F(SkillCursorCommandTest, UnknownKindsAreRefusedBeforeTheGenerationIsLookedAt) {
  for (const char* kind : {"Wand", "", "SNACK", "treat"}) {
    // Generation 7 would pass the gate against the stored 0, so a sequence still at 0 shows that
    // the kind was refused first.
    auto answer = request(7, kind);
    ASSERT_FALSE(answer) << kind;
    EXPECT_EQ(answer.error(), kUnsupportedSkillCursorKind);
    EXPECT_EQ(stored(), 0U) << kind;
  }
}

TEST_F(SkillCursorCommandTest, NullRestoresTheSystemCursor) {
  ASSERT_EQ(request(1, "snack").value(), true);
  EXPECT_DOUBLE_EQ(cursor_desktop_.side, 96);
  ASSERT_TRUE(cursor_desktop_.cursor_hidden);
  // A restore is subject to the gate as well, so it needs a newer generation than the install it
  // ends.
  EXPECT_EQ(request(2, std::nullopt).value(), true);
  EXPECT_FALSE(cursor_desktop_.cursor_hidden);
  EXPECT_FALSE(overlay_.installed());
  EXPECT_FALSE(state_.skill_cursor_active);
}

TEST_F(SkillCursorCommandTest, ThePetScaleSizesThePanel) {
  state_.settings.lock().value()->pet_scale = 1.8;
  ASSERT_EQ(request(1, "wand").value(), true);
  // The wand is 64 pixels wide, which gives a side of 115.2.
  EXPECT_DOUBLE_EQ(cursor_desktop_.side, 64 * 1.8);
}

TEST_F(SkillCursorCommandTest, AnInstallNotDoneInTimeFailsAndIsRestored) {
  // Without the foreground and with activation refused, the install can neither succeed nor answer
  // at once, which leaves the worker in its wait.
  cursor_desktop_.foreground = false;
  cursor_desktop_.activation_granted = false;
  auto answer = start(1, "wand");
  until_install_waits();
  ASSERT_TRUE(overlay_.installed());
  timers_.advance(749ms);
  desktop_.manual_main_thread().run_pending();
  // The timers stand 1 ms short of the 750 ms limit, so the worker must still be waiting; the 10
  // ms here are real time.
  EXPECT_EQ(answer.wait_for(10ms), std::future_status::timeout);
  timers_.advance(1ms);
  auto result = finish(answer);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kSkillCursorInstallFailed);
  EXPECT_FALSE(overlay_.installed());
  EXPECT_FALSE(state_.skill_cursor_active);
}

TEST_F(SkillCursorCommandTest, TheTimeOutRestoresOnlyAStillCurrentInstall) {
  cursor_desktop_.foreground = false;
  cursor_desktop_.activation_granted = false;
  auto answer = start(1, "wand");
  until_install_waits();
  // A newer install on the main thread meanwhile, which the time-out must leave alone.
  cursor_desktop_.foreground = true;
  // This install bypasses the command, so the stored generation stays at 1 and only the overlay's
  // own generation tells the two installs apart.
  ASSERT_TRUE(overlay_.install(snack_cursor_png(), 1.0, [](bool) {}));
  timers_.advance(750ms);
  auto result = finish(answer);
  // The first request still reports its failure, although a cursor is installed by then.
  EXPECT_FALSE(result);
  EXPECT_TRUE(overlay_.installed());
  EXPECT_TRUE(cursor_desktop_.cursor_hidden);
}

TEST_F(SkillCursorCommandTest, AFailedVisibilitySyncRestoresTheCursorAndClearsTheFlag) {
  desktop_.call_errors["set_ignore_cursor_events pet"] = "the window refused";
  auto answer = request(1, "wand");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the window refused");
  EXPECT_FALSE(state_.skill_cursor_active);
  EXPECT_FALSE(overlay_.installed());
  EXPECT_FALSE(cursor_desktop_.cursor_hidden);
}

TEST_F(SkillCursorCommandTest, AFailedInstallOfAnOvertakenRequestAnswersFalse) {
  // The system cursor cannot be hidden, so the install fails once the main thread runs it.
  cursor_desktop_.hide_works = false;
  auto answer = start(1, "wand");
  // Raising the sequence before this point would make the gate decline generation 1, and the test
  // would get its false without any failed install.
  desktop_.manual_main_thread().wait_for_task(); // the install, queued after the gate
  // A newer generation accepted while the first one ran.
  **state_.skill_cursor_sequence.lock() = 2;
  auto result = finish(answer);
  // A failure that a newer request has overtaken counts as declined, so the answer is a value of
  // false and not an install error.
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
}

} // namespace
} // namespace zorlan::skills
