// The cursor panel's state machine on a fake desktop and manual timers: install, activation,
// the painted check, the follow loop, suspend and restore, and the application events.

#include "skills/skill_cursor/skill_cursor_overlay.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"
#include "support/fake_pointer.h"
#include "support/fake_skill_cursor_desktop.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace zorlan::skills {
namespace {

using namespace std::chrono_literals;
using platform::SkillCursorDesktopEvent;

// Everything happens on the test thread. install() collects its answers in answers_, timers_ moves
// retries and refreshes forward, and the fake desktop records what was shown, hidden or given
// back. pet_visible_ can be switched in the middle of a test, since the overlay asks for it
// through a callback.
class SkillCursorOverlayTest : public testing::Test {
protected:
  // The returned generation is empty when the install is refused at once, while the yes or no
  // arrives separately through the callback.
  std::optional<std::uint64_t> install(double scale = 1.0) {
    return overlay_.install(wand_cursor_png(), scale, [this](bool ok) { answers_.push_back(ok); });
  }
  // Steps the timers one millisecond at a time until the first answer.
  std::chrono::milliseconds until_answer(std::chrono::milliseconds most) {
    // Returns the time stepped, or the full limit when no answer came. Steps of 1 ms make the
    // result exact enough to compare with the retry schedule.
    std::chrono::milliseconds waited{0};
    while (answers_.empty() && waited < most) {
      timers_.advance(1ms);
      ++waited;
    }
    return waited;
  }
  // Both halves are needed: the panel alone would leave two cursors on the screen, and a hidden
  // system cursor alone would leave none.
  bool showing() const { return desktop_.is_shown && desktop_.cursor_hidden; }

  core::ManualClock clock_;
  core::ManualTimers timers_{clock_};
  test::FakeSkillCursorDesktop desktop_;
  test::FakePointer pointer_;
  bool pet_visible_ = true;
  int visibility_reads_ = 0;
  SkillCursorOverlay overlay_{desktop_, pointer_, timers_, [this] {
                                // Counting the reads lets a test count refreshes, since each
                                // refresh asks for the visibility once.
                                ++visibility_reads_;
                                return pet_visible_;
                              }};
  std::vector<bool> answers_;
};

TEST_F(SkillCursorOverlayTest, InstallShowsThePictureOnThePointerAndFollowsIt) {
  pointer_.at = platform::PhysicalPosition{300, 200};
  ASSERT_TRUE(install().has_value());
  EXPECT_EQ(answers_, std::vector{true});
  EXPECT_TRUE(showing());
  EXPECT_EQ(desktop_.centre, (platform::PhysicalPosition{300, 200}));
  pointer_.at = platform::PhysicalPosition{310, 240};
  // The follow loop runs every 16 ms, so at 15 ms the panel still stands at the old position and 1
  // ms later it has moved.
  timers_.advance(15ms);
  EXPECT_EQ(desktop_.centre, (platform::PhysicalPosition{300, 200}));
  timers_.advance(1ms);
  EXPECT_EQ(desktop_.centre, (platform::PhysicalPosition{310, 240}));
}

TEST_F(SkillCursorOverlayTest, PanelSideIsThePicturesPixelWidthTimesTheScale) {
  struct Case {
    double scale;
    double wand;
    double snack;
  };
  // For the scale 0.25 the sides are 64 * 0.25 = 16 and 96 * 0.25 = 24. Each install replaces the
  // one before it, so the side must follow at once.
  for (const Case& c : {Case{0.25, 16, 24}, Case{1.0, 64, 96}, Case{1.8, 115.2, 172.8}}) {
    overlay_.install(wand_cursor_png(), c.scale, [](bool) {});
    EXPECT_DOUBLE_EQ(desktop_.side, c.wand) << c.scale;
    overlay_.install(snack_cursor_png(), c.scale, [](bool) {});
    EXPECT_DOUBLE_EQ(desktop_.side, c.snack) << c.scale;
  }
}

TEST_F(SkillCursorOverlayTest, InstallsRefusedAtOnceTouchNothingInstalled) {
  const std::vector<std::uint8_t> oblong = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                            0,    0,   0,   13,  'I',  'H',  'D',  'R',
                                            0,    0,   0,   64,  0,    0,    0,    32};
  desktop_.panel_creatable = false;
  EXPECT_FALSE(install()) << "no panel";
  desktop_.panel_creatable = true;
  // An empty picture is refused like a missing panel, before anything on the desktop changes.
  EXPECT_FALSE(overlay_.install({}, 1.0, [this](bool ok) { answers_.push_back(ok); }));
  EXPECT_FALSE(overlay_.install(oblong, 1.0, [this](bool ok) { answers_.push_back(ok); }));
  // A scale must give a usable side, which neither zero nor a value that is not a number does.
  EXPECT_FALSE(install(0.0));
  EXPECT_FALSE(install(std::numeric_limits<double>::quiet_NaN()));
  // There were five refused calls and five false answers: the callback is called even when no
  // generation is returned, so a caller can rely on it alone.
  EXPECT_EQ(answers_, std::vector<bool>(5, false));
  EXPECT_FALSE(overlay_.installed());
  EXPECT_FALSE(desktop_.cursor_hidden);
}

TEST_F(SkillCursorOverlayTest, ActivationGivesUpAfterFewerThanFiftyTriesAndRestores) {
  desktop_.foreground = false;
  desktop_.activation_granted = false;
  desktop_.holder = 77;
  ASSERT_TRUE(install());
  EXPECT_EQ(desktop_.activations, 1); // asked once, then waited for
  const auto waited = until_answer(1000ms);
  EXPECT_EQ(answers_, std::vector{false});
  // The first try happens inside install() itself, so the number of delays is one less than the
  // number of tries.
  EXPECT_EQ(waited, (kActivationAttempts - 1) * kActivationRetryDelay);
  EXPECT_LT(kActivationAttempts, 50U);
  EXPECT_FALSE(overlay_.installed());
  EXPECT_FALSE(desktop_.is_shown);
  // Giving up removes the picture too, unlike a suspend, which keeps the install.
  EXPECT_FALSE(desktop_.picture.has_value());
}

TEST_F(SkillCursorOverlayTest, ForegroundGainedDuringTheRetriesShowsTheCursor) {
  desktop_.foreground = false;
  desktop_.activation_granted = false;
  ASSERT_TRUE(install());
  // Retries that find no foreground give no answer yet; only success or the last try does.
  timers_.advance(30ms);
  EXPECT_TRUE(answers_.empty());
  desktop_.foreground = true;
  timers_.advance(10ms);
  EXPECT_EQ(answers_, std::vector{true});
  EXPECT_TRUE(showing());
}

TEST_F(SkillCursorOverlayTest, PaintedCheckNeedsMoreThanFifteenVisiblePixels) {
  for (const auto& [pixels, painted] : {std::pair{15U, false}, std::pair{16U, true}}) {
    // Clearing is required, because until_answer() returns at once while an older answer is still
    // in the list.
    answers_.clear();
    desktop_.painted_pixels = pixels;
    ASSERT_TRUE(install());
    until_answer(1000ms);
    // The limit lies between the two cases: 15 visible pixels count as not painted and undo the
    // install, while 16 are enough.
    EXPECT_EQ(answers_, std::vector{painted}) << pixels;
    EXPECT_EQ(overlay_.installed(), painted) << pixels;
    EXPECT_EQ(desktop_.cursor_hidden, painted) << pixels;
  }
}

TEST_F(SkillCursorOverlayTest, HiddenPetWindowSuspendsUntilARefreshFindsItVisible) {
  pet_visible_ = false;
  ASSERT_TRUE(install());
  // The answer is false because nothing is shown, yet the install stays in place and waits for the
  // pet window. A caller must not take false to mean that the overlay is empty.
  EXPECT_EQ(answers_, std::vector{false});
  EXPECT_TRUE(overlay_.installed());
  EXPECT_FALSE(desktop_.is_shown);
  EXPECT_FALSE(desktop_.cursor_hidden);
  // Three refreshes of 16 ms pass while the pet window is hidden, and none of them may show the
  // panel.
  timers_.advance(48ms);
  EXPECT_FALSE(desktop_.is_shown);
  pet_visible_ = true;
  // The next refresh finds the window visible and resumes without a new install.
  timers_.advance(16ms);
  EXPECT_TRUE(showing());
}

TEST_F(SkillCursorOverlayTest, OnlyTheNewestRefreshChainRuns) {
  pet_visible_ = false;
  ASSERT_TRUE(install());                                // schedules one refresh
  desktop_.fire(SkillCursorDesktopEvent::became_active); // its failed activation another
  // The baseline is taken after the install and the event, so the reads they made themselves do
  // not count.
  const int before = visibility_reads_;
  timers_.advance(16ms * 10);
  // Ten periods with one read each make 10; if the older chain were still running, the count would
  // be 20.
  EXPECT_EQ(visibility_reads_ - before, 10);
}

TEST_F(SkillCursorOverlayTest, LosingTheForegroundSuspendsAndComingBackResumes) {
  ASSERT_TRUE(install());
  // Both events hide the panel and free the system cursor but keep the install, so became_active
  // alone is enough to bring it back.
  for (auto lost :
       {SkillCursorDesktopEvent::resigned_active, SkillCursorDesktopEvent::other_activated}) {
    desktop_.fire(lost, platform::ForegroundHolder{42});
    EXPECT_FALSE(desktop_.is_shown);
    EXPECT_FALSE(desktop_.cursor_hidden);
    EXPECT_TRUE(overlay_.installed());
    desktop_.fire(SkillCursorDesktopEvent::became_active);
    EXPECT_TRUE(showing());
  }
}

TEST_F(SkillCursorOverlayTest, EventsWithoutACursorTouchNothing) {
  desktop_.fire(SkillCursorDesktopEvent::became_active);
  desktop_.fire(SkillCursorDesktopEvent::other_activated, platform::ForegroundHolder{42});
  EXPECT_FALSE(desktop_.is_shown);
  EXPECT_FALSE(desktop_.cursor_hidden);
  // Without an install there is no foreground to return either, even though another application
  // was just reported as active.
  EXPECT_TRUE(desktop_.given.empty());
}

// Each case after the first drops one condition, so a foreground given back there would show which
// check does not hold.
TEST_F(SkillCursorOverlayTest, RestoreGivesTheForegroundBackOnlyUnderAllFourConditions) {
  struct Case {
    const char* name;
    bool remembered;
    bool exists;
    bool pet_visible;
    bool active;
    bool given;
  };
  for (const Case& c : {Case{"all four", true, true, true, true, true},
                        Case{"nothing remembered", false, true, true, true, false},
                        Case{"holder gone", true, false, true, true, false},
                        Case{"pet window hidden", true, true, false, true, false},
                        Case{"not active", true, true, true, false, false}}) {
    // The fake is shared by all the cases, so what an earlier one gave back has to be cleared.
    desktop_.given.clear();
    // The overlay remembers a holder only when it has to take the foreground from it; installing
    // while already in front leaves nothing to remember.
    desktop_.foreground = !c.remembered;
    desktop_.holder = 42;
    desktop_.existing = c.exists ? std::set<platform::ForegroundHolder>{42}
                                 : std::set<platform::ForegroundHolder>{};
    pet_visible_ = true;
    ASSERT_TRUE(install()) << c.name;
    // The active state and the pet window's visibility change after the install, which shows that
    // both are judged at the moment of the restore.
    desktop_.foreground = c.active;
    pet_visible_ = c.pet_visible;
    overlay_.restore();
    EXPECT_EQ(desktop_.given, c.given ? std::vector<platform::ForegroundHolder>{42}
                                      : std::vector<platform::ForegroundHolder>{})
        << c.name;
  }
}

TEST_F(SkillCursorOverlayTest, AnotherApplicationActivatedReplacesTheRememberedOne) {
  desktop_.foreground = false;
  desktop_.holder = 42;
  desktop_.existing = {42, 43};
  ASSERT_TRUE(install());
  desktop_.fire(SkillCursorDesktopEvent::other_activated, platform::ForegroundHolder{43});
  overlay_.restore();
  // Holder 42 still exists, so 43 is chosen because it was activated last and not because it is
  // the only one left.
  EXPECT_EQ(desktop_.given, std::vector<platform::ForegroundHolder>{43});
}

TEST_F(SkillCursorOverlayTest, QuittingAndRestoringShowTheSystemCursorAndStopTheLoop) {
  // An explicit restore and the end of the application must leave the same state behind.
  // Installing again in the second round also shows that a restore does not block later installs.
  for (bool quit : {false, true}) {
    pointer_.at = platform::PhysicalPosition{10, 10};
    ASSERT_TRUE(install());
    ASSERT_TRUE(desktop_.cursor_hidden);
    if (quit) {
      desktop_.fire(SkillCursorDesktopEvent::will_terminate);
    } else {
      overlay_.restore();
    }
    EXPECT_FALSE(desktop_.cursor_hidden);
    EXPECT_FALSE(desktop_.is_shown);
    EXPECT_FALSE(desktop_.picture.has_value());
    pointer_.at = platform::PhysicalPosition{900, 900};
    // 100 ms would cover six refreshes of 16 ms, so a loop that was still alive would have moved
    // the panel to the new pointer position.
    timers_.advance(100ms);
    EXPECT_NE(desktop_.centre, pointer_.at) << "the old follow loop stopped";
  }
}

TEST_F(SkillCursorOverlayTest, ALateActivationOfAnOlderInstallIsHarmless) {
  desktop_.foreground = false;
  desktop_.activation_granted = false;
  ASSERT_TRUE(install());
  desktop_.foreground = true;
  // The second install ignores its answer, so the single false checked below can only come from
  // the first one.
  const auto second = overlay_.install(snack_cursor_png(), 1.0, [](bool) {});
  ASSERT_TRUE(second);
  timers_.advance(10ms); // the first install's retry finds its generation gone
  EXPECT_EQ(answers_, std::vector{false});
  EXPECT_TRUE(overlay_.installed());
  // The first install's late failure must end only itself; tearing down without comparing
  // generations would remove the cursor of the second.
  EXPECT_TRUE(overlay_.generation_is_current(*second));
  EXPECT_TRUE(showing());
}

} // namespace
} // namespace zorlan::skills
