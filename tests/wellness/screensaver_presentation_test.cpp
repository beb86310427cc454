// The ordinary screensaver: preview, present, hide and the auto-hide; and which operations
// broadcast the record.

#include "support/log_capture.h"
#include "wellness/screensaver_presentation.h"
#include "wellness_steps.h"

#include <gtest/gtest.h>

namespace zorlan::wellness {
namespace {

using app::FullscreenHideOutcome;
using app::ScreensaverPresentOutcome;
using test::OverlayFixture;

// Returns the generation the preview gave the record; present and hide must be called with that
// same number to be accepted.
std::uint64_t preview(OverlayFixture& f) {
  auto previewed = preview_screensaver(f.context_);
  EXPECT_TRUE(previewed.ok()) << previewed.error();
  return f.record().generation;
}

// The check uses EXPECT because a function returning a value cannot use ASSERT. On an error the
// fallback Fenced is returned, but the test has already been marked as failed, so it cannot pass
// for a real Fenced.
ScreensaverPresentOutcome present(OverlayFixture& f, std::uint64_t g) {
  auto presented = present_screensaver(f.context_, g);
  EXPECT_TRUE(presented.ok()) << presented.error();
  return test::value_or(presented, ScreensaverPresentOutcome::Fenced);
}

// Same scheme as present(): an error fails the test first, and the fallback just lets it run on.
FullscreenHideOutcome hide(OverlayFixture& f, std::uint64_t g) {
  auto hidden = hide_ordinary_screensaver_generation(f.context_, g);
  EXPECT_TRUE(hidden.ok()) << hidden.error();
  return test::value_or(hidden, FullscreenHideOutcome::Fenced);
}

// A preview fills in the record, places the overlay and gets its page loaded, but shows nothing
// and leaves the pet alone. Showing is left to present_screensaver, called with the generation
// made here.
TEST(PreviewScreensaver, PreparesAPresentationWithoutShowingIt) {
  OverlayFixture f;
  test::FakeWindow main;
  main.position = {2500, 100};
  f.desktop_.add_window("main", main);
  // A title already in the record must survive the preview, which sets the mode and end time
  // around it.
  f.edit([](app::ScreensaverState& s) { s.title = "Kept"; });
  std::optional<std::size_t> events_when_page_asked;
  // Counts the broadcasts at the moment the page is asked for. Zero proves that the page is loaded
  // before the record is announced, and an empty optional would mean that it was not asked for at
  // all.
  f.desktop_.on_call = [&](std::string_view call) {
    if (call == "ensure_page_loaded screensaver") {
      events_when_page_asked = f.state_event_count();
    }
  };
  const int tray = f.tray_.calls;
  const std::uint64_t g = preview(f);
  EXPECT_EQ(g, 1U);
  EXPECT_EQ(f.main_hooks_.interrupts, 1);
  EXPECT_EQ(events_when_page_asked, 0U);
  const app::ScreensaverState r = f.record();
  EXPECT_TRUE(r.is_showing);
  EXPECT_EQ(r.mode, "preview");
  EXPECT_EQ(r.title, "Kept");
  // The end is the wall clock plus 30,000 ms, matching the 30-second auto-hide tested below.
  EXPECT_EQ(r.ends_at_ms, f.clock_.wall_ms() + 30'000);
  EXPECT_FALSE(r.event_id);
  EXPECT_FALSE(f.overlay_visible());
  EXPECT_EQ(f.desktop_.window("screensaver").position, (platform::PhysicalPosition{1920, 0}));
  EXPECT_EQ(f.tray_.calls, tray + 1);
  EXPECT_EQ(f.state_events().back(), app::screensaver_state_json(r));
  EXPECT_TRUE(f.pet_visible());
}

// A refused preview must leave no trace: the break keeps its generation and mode, and no broadcast
// goes out.
TEST(PreviewScreensaver, RefusedDuringABreak) {
  OverlayFixture f;
  const std::uint64_t g = *show_wellness(f.context_, test::drink_water(f));
  const std::size_t events = f.state_event_count();
  EXPECT_EQ(preview_screensaver(f.context_).error(), "wellness fullscreen is already showing");
  EXPECT_EQ(f.record().generation, g);
  EXPECT_EQ(f.record().mode, "wellness");
  EXPECT_EQ(f.state_event_count(), events);
}

// Runs a full cycle of preview, present and hide. The retired flag remembers whether presenting
// hid a visible pet, so that the hide brings back such a pet but does not show one that was hidden
// beforehand.
TEST(PresentScreensaver, HidesThePetShowsAndFocusesTheOverlay) {
  struct Case {
    const char* name;
    bool pet_visible;
  };
  for (const Case c : {Case{"pet visible", true}, Case{"pet hidden", false}}) {
    OverlayFixture f;
    f.desktop_.window("pet").visible = c.pet_visible;
    const std::uint64_t g = preview(f);
    EXPECT_EQ(present(f, g), ScreensaverPresentOutcome::Accepted) << c.name;
    EXPECT_TRUE(f.overlay_visible());
    EXPECT_TRUE(f.desktop_.window("screensaver").focused);
    EXPECT_FALSE(f.pet_visible());
    EXPECT_EQ(f.record().screensaver_pet_retired, c.pet_visible) << c.name;
    EXPECT_TRUE(f.record().screensaver_presented);
    // The started flag covers just the time while presenting is under way; once the overlay is up
    // it is cleared and the presented flag stands in its place.
    EXPECT_FALSE(f.record().screensaver_presentation_started);
    EXPECT_EQ(f.state_events().back(), app::screensaver_state_json(f.record()));

    // Repeating the call for a presentation already on screen changes nothing and answers
    // AlreadyStarted.
    EXPECT_EQ(present(f, g), ScreensaverPresentOutcome::AlreadyStarted);
    EXPECT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
    // The pet's show is queued on the main thread, so its visibility can be checked only after
    // this.
    f.settle();
    EXPECT_FALSE(f.overlay_visible());
    EXPECT_TRUE(f.pet_visible() || !c.pet_visible) << "a retired pet comes back";
    // Hiding keeps the generation, so g still matches and is merely inactive. For g + 1 the
    // mismatch is reported even though nothing is showing, so the generation is judged first.
    EXPECT_EQ(present(f, g), ScreensaverPresentOutcome::NotActive);
    EXPECT_EQ(present(f, g + 1), ScreensaverPresentOutcome::StaleGeneration);
  }
}

// The generation matches here, so the mode alone makes both ordinary calls refuse; a break has its
// own present and hide functions.
TEST(PresentScreensaver, AWellnessBreakIsTheWrongMode) {
  OverlayFixture f;
  const std::uint64_t g = *show_wellness(f.context_, test::drink_water(f));
  EXPECT_EQ(present(f, g), ScreensaverPresentOutcome::WrongMode);
  EXPECT_EQ(hide(f, g), FullscreenHideOutcome::WrongMode);
}

// The pet is hidden before the overlay is shown, so a failed show has to undo that. The record
// goes back to prepared, still showing but neither started nor retired, which lets the same
// generation be presented again. No broadcast is sent.
TEST(PresentScreensaver, AFailedShowAfterThePetHidBringsItBackAndReturnsToPrepared) {
  OverlayFixture f;
  const std::uint64_t g = preview(f);
  f.desktop_.call_errors["show screensaver"] = "no compositor";
  const std::size_t events = f.state_event_count();
  auto presented = present_screensaver(f.context_, g);
  ASSERT_FALSE(presented.ok());
  EXPECT_EQ(presented.error(), "screensaver show failed: no compositor");
  f.settle();
  EXPECT_TRUE(f.pet_visible());
  const app::ScreensaverState r = f.record();
  EXPECT_TRUE(r.is_showing);
  EXPECT_FALSE(r.screensaver_presentation_started);
  EXPECT_FALSE(r.screensaver_pet_retired);
  EXPECT_EQ(f.state_event_count(), events);

  // Now the pet's return fails as well. Both errors are joined in one message, and the retired
  // flag stays set because the pet is still hidden.
  f.desktop_.window("pet").move_error = "pinned";
  auto both = present_screensaver(f.context_, g);
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error(),
            "screensaver show failed: no compositor; Pet restore also failed: pinned");
  EXPECT_TRUE(f.record().screensaver_pet_retired) << "the next hide tries again";
}

// A pet that refuses to hide is an outcome, not an error, and the overlay stays hidden. The pet is
// shown again in case the hide took partial effect; the retired flag remains set if that show
// fails too, so the debt to the pet is kept.
TEST(PresentScreensaver, APetThatWillNotHideIsShownAgain) {
  struct Case {
    bool show_fails;
    ScreensaverPresentOutcome outcome;
    bool retired;
  };
  for (const Case c :
       {Case{false, ScreensaverPresentOutcome::PetHideFailed, false},
        Case{true, ScreensaverPresentOutcome::PetHideFailedAndRestoreFailed, true}}) {
    OverlayFixture f;
    test::LogCapture log;
    const std::uint64_t g = preview(f);
    f.desktop_.call_errors["hide pet"] = "pet stuck";
    if (c.show_fails) {
      f.desktop_.call_errors["show pet"] = "gone";
    }
    EXPECT_EQ(present(f, g), c.outcome);
    EXPECT_EQ(f.record().screensaver_pet_retired, c.retired);
    EXPECT_FALSE(f.record().screensaver_presentation_started);
    EXPECT_FALSE(f.overlay_visible());
    // The failure is logged once, with the generation and the window's own error. Each case has a
    // new fixture, so its first preview is generation 1.
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_EQ(log.lines()[0], "[screensaver] Pet retirement failed generation=1: pet stuck");
  }
}

// Another operation can change the record while the pet is being hidden. Presenting checks the
// record again afterwards and gives up without showing the overlay, then has the pet's visibility
// decided anew.
TEST(PresentScreensaver, OvertakenWhileThePetHidIsFenced) {
  OverlayFixture f;
  const std::uint64_t g = preview(f);
  f.desktop_.on_call = [&](std::string_view call) {
    if (call == "hide pet") {
      f.desktop_.on_call = nullptr;
      // The generation is left as it was, so comparing generations alone would not notice the
      // change; the token and is_showing carry it.
      f.edit([](app::ScreensaverState& s) {
        app::advance_token(s);
        s.is_showing = false; // a hide came in
      });
    }
  };
  EXPECT_EQ(present(f, g), ScreensaverPresentOutcome::Fenced);
  f.settle();
  EXPECT_FALSE(f.overlay_visible());
  EXPECT_TRUE(f.pet_visible()) << "the hidden pet is decided again";
}

// On a fresh record, hiding generation 0 answers AlreadyHidden without a broadcast. A window that
// fails to hide leaves the record showing, so the same generation can be hidden again once the
// error is gone, and that success resets the end time to 0.
TEST(HideScreensaver, PreparedHiddenIdleAndFailures) {
  OverlayFixture f;
  EXPECT_EQ(hide(f, 0), FullscreenHideOutcome::AlreadyHidden);
  EXPECT_EQ(f.state_event_count(), 0U);
  const std::uint64_t g = preview(f);
  EXPECT_EQ(hide(f, g + 1), FullscreenHideOutcome::StaleGeneration);
  f.desktop_.call_errors["hide screensaver"] = "window stuck";
  EXPECT_EQ(hide_ordinary_screensaver_generation(f.context_, g).error(), "window stuck");
  EXPECT_TRUE(f.record().is_showing);
  f.desktop_.call_errors.clear();
  EXPECT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
  EXPECT_FALSE(f.record().is_showing);
  EXPECT_EQ(f.record().ends_at_ms, 0U);
}

// The overlay's hide stands even when the pet cannot return, so the record stops showing while the
// retired flag stays set. That flag is what makes a second hide of the same generation do work and
// answer Accepted rather than AlreadyHidden.
TEST(HideScreensaver, APetThatCannotReturnStaysRetiredForTheNextHide) {
  OverlayFixture f;
  const std::uint64_t g = preview(f);
  ASSERT_EQ(present(f, g), ScreensaverPresentOutcome::Accepted);
  f.desktop_.window("pet").move_error = "pinned";
  EXPECT_EQ(hide_ordinary_screensaver_generation(f.context_, g).error(), "pinned");
  EXPECT_FALSE(f.record().is_showing);
  EXPECT_TRUE(f.record().screensaver_pet_retired);
  f.desktop_.window("pet").move_error.reset();
  EXPECT_EQ(hide(f, g), FullscreenHideOutcome::Accepted);
  f.settle();
  EXPECT_TRUE(f.pet_visible());
}

// The first timer is due at 30 s and the second, started at 20 s, at 50 s. At 30 s the first one
// fires but carries an old generation, so it must not close the newer presentation.
TEST(ScreensaverAutoHide, ThirtySecondsAfterItsOwnPreview) {
  OverlayFixture f;
  const std::uint64_t first = preview(f);
  f.advance(std::chrono::seconds(20));
  const std::uint64_t second = preview(f);
  EXPECT_EQ(second, first + 1);
  ASSERT_EQ(present(f, second), ScreensaverPresentOutcome::Accepted);
  f.advance(std::chrono::seconds(10)); // the first preview's timer: another generation now
  EXPECT_TRUE(f.record().is_showing);
  EXPECT_TRUE(f.overlay_visible());
  f.advance(std::chrono::seconds(20));
  EXPECT_FALSE(f.record().is_showing);
  EXPECT_FALSE(f.overlay_visible());
  EXPECT_TRUE(f.pet_visible());
}

// The timer starts with the preview, so a page that does not get as far as presenting cannot leave
// the record showing.
TEST(ScreensaverAutoHide, HidesAPresentationThatWasNeverPresented) {
  OverlayFixture f;
  preview(f);
  f.advance(std::chrono::seconds(30));
  EXPECT_FALSE(f.record().is_showing);
}

// The new preview hides the overlay without bringing the pet back in between. The retired flag
// carries over to the new generation, whose auto-hide then settles it.
TEST(ScreensaverAutoHide, APreviewReplacingAPresentedOneKeepsThePetRetired) {
  OverlayFixture f;
  const std::uint64_t g = preview(f);
  ASSERT_EQ(present(f, g), ScreensaverPresentOutcome::Accepted);
  preview(f);
  EXPECT_FALSE(f.overlay_visible()) << "hidden until the page presents again";
  EXPECT_TRUE(f.record().screensaver_pet_retired);
  f.advance(std::chrono::seconds(30));
  EXPECT_FALSE(f.record().screensaver_pet_retired);
  EXPECT_TRUE(f.pet_visible());
}

// Which operations broadcast the record: every change the pages must follow, no refusal and no
// step of the pet's return.
TEST(ScreensaverStateEvents, EmittedExactlyWhereTheRecordChangesForThePages) {
  // arrange brings a new fixture to the starting state and act performs the one operation being
  // measured.
  struct Case {
    const char* name;
    std::function<void(OverlayFixture&)> arrange;
    std::function<void(OverlayFixture&)> act;
    bool emits;
  };
  const auto nothing = [](OverlayFixture&) {};
  // The starting states build on each other: announced has a break that is not yet released, and
  // released goes one step further.
  const auto announced = [](OverlayFixture& f) {
    (void)show_wellness(f.context_, test::drink_water(f));
  };
  const auto released = [](OverlayFixture& f) {
    release_wellness_presentation(f.context_, *show_wellness(f.context_, test::drink_water(f)));
  };
  // A break that was acknowledged and then hidden, with the pet's return still to be done.
  const auto pending = [](OverlayFixture& f) {
    (void)hide_wellness_generation(f.context_, test::acknowledged_break(f));
  };
  // Reads the generation when the step runs, because each case has its own fixture and record.
  const auto current = [](OverlayFixture& f) { return f.record().generation; };
  const Case cases[] = {
      {"show_wellness", nothing, announced, true},
      {"show_wellness reusing the break", announced, announced, true},
      {"release", announced,
       [&](OverlayFixture& f) { release_wellness_presentation(f.context_, current(f)); }, true},
      {"release again", released,
       [&](OverlayFixture& f) { release_wellness_presentation(f.context_, current(f)); }, false},
      {"present accepted", released,
       [&](OverlayFixture& f) { (void)present_wellness(f.context_, current(f)); }, true},
      {"present refused", announced,
       [&](OverlayFixture& f) { (void)present_wellness(f.context_, current(f)); }, false},
      {"present with a pet that will not hide", released,
       [&](OverlayFixture& f) {
         // Set in act and not in arrange, so that the refusal affects the measured call alone.
         f.desktop_.call_errors["hide pet"] = "stuck";
         (void)present_wellness(f.context_, current(f));
       },
       false},
      {"acknowledge accepted", [](OverlayFixture& f) { test::presented_break(f); },
       [&](OverlayFixture& f) { (void)acknowledge_wellness_visible_frame(f.context_, current(f)); },
       true},
      {"acknowledge refused", announced,
       [&](OverlayFixture& f) { (void)acknowledge_wellness_visible_frame(f.context_, current(f)); },
       false},
      {"hide_wellness", announced,
       [&](OverlayFixture& f) { (void)hide_wellness_generation(f.context_, current(f)); }, true},
      {"prepare the return", pending,
       [&](OverlayFixture& f) { (void)prepare_pet_return_after_wellness(f.context_, current(f)); },
       false},
      {"restore the pet", pending, [&](OverlayFixture& f) { (void)test::restore(f, current(f)); },
       false},
      {"preview", nothing, [](OverlayFixture& f) { (void)preview_screensaver(f.context_); }, true},
      {"present the screensaver", [](OverlayFixture& f) { (void)preview_screensaver(f.context_); },
       [&](OverlayFixture& f) { (void)present_screensaver(f.context_, current(f)); }, true},
      {"hide the screensaver", [](OverlayFixture& f) { (void)preview_screensaver(f.context_); },
       [&](OverlayFixture& f) {
         (void)hide_ordinary_screensaver_generation(f.context_, current(f));
       },
       true},
      {"hide when idle", nothing,
       [&](OverlayFixture& f) { (void)hide_ordinary_screensaver_generation(f.context_, 0); },
       false},
  };
  for (const Case& c : cases) {
    OverlayFixture f;
    c.arrange(f);
    // Counted after arrange, so its own broadcasts do not matter. An emitting operation must add
    // exactly one; a second broadcast would fail the case too.
    const std::size_t before = f.state_event_count();
    c.act(f);
    EXPECT_EQ(f.state_event_count(), before + (c.emits ? 1 : 0)) << c.name;
  }
}

} // namespace
} // namespace zorlan::wellness
