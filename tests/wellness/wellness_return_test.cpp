// The end of a wellness break and the pet's return below the overlay.

#include "wellness/screensaver_presentation.h"
#include "wellness_steps.h"

#include <gtest/gtest.h>

namespace zorlan::wellness {
namespace {

using app::FullscreenHideOutcome;
using test::OverlayFixture;

// A failed call is recorded here and then answers Fenced, an outcome that none of the tests below
// expects, so the caller's comparison fails as well.
FullscreenHideOutcome hide(OverlayFixture& f, std::uint64_t g) {
  auto hidden = hide_wellness_generation(f.context_, g);
  EXPECT_TRUE(hidden.ok()) << hidden.error();
  return test::value_or(hidden, FullscreenHideOutcome::Fenced);
}

// The break was presented but no visible frame was acknowledged, so there is no hand-off to wait
// for: settling alone takes the overlay down and brings the pet back.
TEST(HideWellness, AnUnpresentedBreakEndsAtOnce) {
  OverlayFixture f;
  const std::uint64_t g = test::presented_break(f);
  // Read after the set-up, so that the +1 below counts only what the hide does to the tray.
  const int tray = f.tray_.calls;
  EXPECT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
  f.settle();
  EXPECT_FALSE(f.overlay_visible());
  EXPECT_TRUE(f.pet_visible());
  EXPECT_FALSE(f.record().is_showing);
  EXPECT_FALSE(f.record().screensaver_pet_retired);
  EXPECT_TRUE(f.record().wellness_presentation_released) << "left for the next announcement";
  EXPECT_EQ(f.tray_.calls, tray + 1);
  EXPECT_EQ(f.state_events().back(), app::screensaver_state_json(f.record()));
  // Taken after the first hide's own event; a repeated hide must answer AlreadyHidden and add
  // none.
  const std::size_t events = f.state_event_count();
  EXPECT_EQ(hide(f, g), FullscreenHideOutcome::AlreadyHidden);
  EXPECT_EQ(f.state_event_count(), events);
}

TEST(HideWellness, RefusalsAndFailures) {
  OverlayFixture f;
  const std::uint64_t g = test::presented_break(f);
  EXPECT_EQ(hide(f, g - 1), FullscreenHideOutcome::StaleGeneration);
  // The injected error makes the window call itself fail, after the generation has been accepted.
  f.desktop_.call_errors["hide screensaver"] = "window stuck";
  const std::uint64_t token = f.record().token;
  auto failed = hide_wellness_generation(f.context_, g);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "window stuck");
  EXPECT_TRUE(f.record().is_showing) << "only the token moved";
  // The failed hide does not put the old token back, so whatever still holds that token no longer
  // matches the record.
  EXPECT_NE(f.record().token, token);
  // Because is_showing stayed true, the same generation can be hidden again once the window call
  // works.
  f.desktop_.call_errors.clear();
  EXPECT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);

  // The generation matches the one asked for, so only the preview mode can be the reason for the
  // refusal.
  OverlayFixture preview;
  preview.edit([](app::ScreensaverState& s) {
    s.is_showing = true;
    s.mode = "preview";
    s.generation = 4;
  });
  EXPECT_EQ(hide(preview, 4), FullscreenHideOutcome::WrongMode);
}

// With a frame acknowledged, hiding only marks the break as over. The overlay stays up and the pet
// stays retired until a hand-off, so the screen is not left without either of them in between.
TEST(HideWellness, APresentedBreakKeepsTheOverlayUntilTheFallbackReturnsThePet) {
  OverlayFixture f;
  const std::uint64_t g = test::acknowledged_break(f);
  EXPECT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
  const app::ScreensaverState pending = f.record();
  EXPECT_FALSE(pending.is_showing);
  EXPECT_TRUE(pending.wellness_presented);
  EXPECT_TRUE(pending.screensaver_pet_retired);
  EXPECT_TRUE(f.overlay_visible());
  EXPECT_EQ(f.state_events().back(), app::screensaver_state_json(pending));
  EXPECT_EQ(hide(f, g), FullscreenHideOutcome::AlreadyHidden) << "its return is pending";

  // Counts the hide's own event, so that any later one must come from the hand-off.
  const std::size_t events = f.state_event_count();
  // Nobody calls prepare or restore in this test; letting six seconds pass is enough for the
  // fallback to start the return.
  f.advance(std::chrono::seconds(6));
  EXPECT_EQ(f.surface_.lowered_below, "screensaver") << "the pet came back below the overlay";
  EXPECT_TRUE(f.overlay_visible()) << "until the hand-off's wait";
  f.advance(kWellnessHandoffWait);
  EXPECT_FALSE(f.overlay_visible());
  EXPECT_FALSE(f.record().wellness_presented);
  EXPECT_FALSE(f.record().wellness_presentation_started);
  EXPECT_FALSE(f.record().screensaver_pet_retired);
  EXPECT_EQ(f.state_event_count(), events) << "the hand-off emits nothing";
}

// No page asks for the end here. After 89 + 1 seconds the record shows the same pending return as
// an explicit hide: not showing, still presented, generation unchanged.
TEST(HideWellness, TheNinetySecondEndRunsTheSameHide) {
  OverlayFixture f;
  const std::uint64_t g = test::acknowledged_break(f);
  f.advance(std::chrono::seconds(89));
  EXPECT_TRUE(f.record().is_showing);
  f.advance(std::chrono::seconds(1));
  EXPECT_FALSE(f.record().is_showing);
  EXPECT_TRUE(f.record().wellness_presented);
  EXPECT_EQ(f.record().generation, g);
  // Six seconds for the fallback to start, then the hand-off's own wait, as after an explicit
  // hide.
  f.advance(std::chrono::seconds(6) + kWellnessHandoffWait);
  EXPECT_FALSE(f.overlay_visible());
  EXPECT_FALSE(f.record().screensaver_pet_retired);
}

TEST(PetReturn, PrepareThenRestoreHidesTheOverlayAfterTheWait) {
  OverlayFixture f;
  const std::uint64_t g = test::acknowledged_break(f);
  ASSERT_TRUE(prepare_pet_return_after_wellness(f.context_, g).ok()) << "still showing: no-op";
  EXPECT_EQ(f.surface_.lowered_below, "");
  ASSERT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
  const std::size_t events = f.state_event_count();
  // The same call as above now acts, because the hide has ended the break: it places the pet below
  // the overlay but does not take the overlay down.
  ASSERT_TRUE(prepare_pet_return_after_wellness(f.context_, g).ok());
  f.settle();
  EXPECT_EQ(f.surface_.lowered_below, "screensaver");
  EXPECT_TRUE(f.overlay_visible());

  // Stays empty until the callback runs, which tells "not answered yet" from an answer of false.
  std::optional<core::Result<bool>> answer;
  restore_pet_after_wellness(f.context_, g, [&](core::Result<bool> done) { answer = done; });
  EXPECT_FALSE(answer) << "answers after the wait";
  EXPECT_TRUE(f.overlay_visible());
  f.advance(kWellnessHandoffWait);
  ASSERT_TRUE(answer && answer->ok());
  // The first star opens the optional, the second the result; true means that this call completed
  // the return.
  EXPECT_TRUE(**answer);
  EXPECT_FALSE(f.overlay_visible());
  EXPECT_EQ(f.state_event_count(), events);
  // The fallback is true, so a failed call could not pass for the expected false.
  EXPECT_EQ(test::value_or(test::restore(f, std::nullopt), true), false) << "nothing left to do";
}

// Without a generation the restore applies to the current break. An older one, g - 1, is no error:
// it answers false and leaves the pending return as it was.
TEST(PetReturn, RestoreNamesTheBreakOrTheCurrentOne) {
  struct Case {
    const char* name;
    std::function<std::optional<std::uint64_t>(std::uint64_t)> generation;
    bool completed;
  };
  const Case cases[] = {
      {"no generation", [](std::uint64_t) { return std::nullopt; }, true},
      {"this generation", [](std::uint64_t g) { return std::optional(g); }, true},
      {"an older one", [](std::uint64_t g) { return std::optional(g - 1); }, false},
  };
  for (const Case& c : cases) {
    OverlayFixture f;
    const std::uint64_t g = test::acknowledged_break(f);
    ASSERT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
    auto restored = test::restore(f, c.generation(g));
    ASSERT_TRUE(restored.ok()) << c.name;
    EXPECT_EQ(*restored, c.completed) << c.name;
    // A completed return clears the presented flag and hides the overlay together; a refused one
    // leaves both.
    EXPECT_EQ(f.record().wellness_presented, !c.completed) << c.name;
    EXPECT_EQ(f.overlay_visible(), !c.completed) << c.name;
  }
}

TEST(PetReturn, ANewBreakDuringTheWaitStopsTheHandOff) {
  struct Case {
    const char* name;
    bool new_break_presented; // it retired the pet already
  };
  for (const Case c : {Case{"announced only", false}, Case{"already presented", true}}) {
    OverlayFixture f;
    const std::uint64_t g = test::acknowledged_break(f);
    ASSERT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
    std::optional<core::Result<bool>> answer;
    restore_pet_after_wellness(f.context_, g, [&](core::Result<bool> done) { answer = done; });
    // Lets the first part of the restore run without reaching the end of its wait, so that the new
    // break arrives in the middle.
    f.settle();
    f.desktop_.window("pet").visible = true; // ordered in below the overlay
    // Only announced, not released or presented; the second case sets the retired flag by hand to
    // stand for a break that got further.
    const std::uint64_t next = *show_wellness(f.context_, test::drink_water(f));
    if (c.new_break_presented) {
      f.edit([](app::ScreensaverState& s) { s.screensaver_pet_retired = true; });
    }
    f.advance(kWellnessHandoffWait);
    ASSERT_TRUE(answer && answer->ok()) << c.name;
    // Being overtaken is a normal answer of false, not a failure.
    EXPECT_FALSE(**answer) << c.name;
    EXPECT_TRUE(f.overlay_visible()) << "the new break's overlay stays";
    // The pet may stay visible while the new break is only announced, but must be hidden again
    // once that break has retired it.
    EXPECT_EQ(f.pet_visible(), !c.new_break_presented) << c.name;
    EXPECT_EQ(f.record().generation, next);
  }
}

TEST(PetReturn, AHandOffFailureLeavesTheReturnPending) {
  OverlayFixture f;
  const std::uint64_t g = test::acknowledged_break(f);
  ASSERT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
  f.desktop_.call_errors["hide screensaver"] = "window stuck";
  auto failed = test::restore(f, g);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "window stuck");
  // The flag is cleared only by a hand-off that succeeds; that is what lets the same generation be
  // restored again below.
  EXPECT_TRUE(f.record().wellness_presented);
  f.desktop_.call_errors.clear();
  EXPECT_EQ(test::value_or(test::restore(f, g), false), true);
}

} // namespace
} // namespace zorlan::wellness
