// A wellness break from its announcement to its first visible frame, and its time-outs.

#include "support/log_capture.h"
#include "wellness/overlay_window.h"
#include "wellness_steps.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::wellness {
namespace {

using app::WellnessPresentOutcome;
using Ack = app::WellnessVisibleFrameAckOutcome;
using test::drink_water;
using test::OverlayFixture;

// Looks for one whole line, equal to the last character, and ignores other lines; tests that allow
// no further logging compare log.lines() as a whole.
bool logged(const test::LogCapture& log, const std::string& line) {
  for (const std::string& l : log.lines()) {
    if (l == line) {
      return true;
    }
  }
  return false;
}

TEST(ShowWellness, RefusesBadArgumentsBeforeAnythingChanges) {
  OverlayFixture f;
  // The file exists, and the link to it lies beside a real clip, inside the pet's folder. Only
  // resolving the link shows that it leads out, so a check of the path's text alone would let it
  // pass.
  const auto outside = f.dir_.path() / "elsewhere.webm";
  std::ofstream(outside) << "clip";
  const auto link = f.clips_[0] + ".link.webm";
  std::filesystem::create_symlink(outside, link);
  struct Case {
    const char* name;
    std::function<void(WellnessAnnouncement&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"capitalised id", [](WellnessAnnouncement& a) { a.event_id = "Stretch"; },
       "invalid wellness event id: Stretch"},
      {"pet id", [](WellnessAnnouncement& a) { a.pet_id = "../mochi"; },
       "Invalid pet id: ../mochi"},
      {"no clips", [](WellnessAnnouncement& a) { a.video_paths.clear(); },
       "wellness video sequence is empty"},
      {"clip outside the pet's folder",
       [&](WellnessAnnouncement& a) { a.video_paths.push_back(outside.string()); },
       "Pet media must be a file in the pet's own folder: " + outside.string()},
      {"link leading out of it", [&](WellnessAnnouncement& a) { a.video_paths = {link}; },
       "Pet media must be a file in the pet's own folder: " + link},
  };
  for (const Case& c : cases) {
    // Each case spoils one field of a valid announcement, so the error can only come from that
    // field. One fixture serves all five, and the checks after the loop would notice a change left
    // by any refusal.
    WellnessAnnouncement a = drink_water(f);
    c.change(a);
    auto shown = show_wellness(f.context_, a);
    ASSERT_FALSE(shown.ok()) << c.name;
    EXPECT_EQ(shown.error(), c.error) << c.name;
  }
  EXPECT_EQ(f.record().generation, 0U);
  EXPECT_EQ(f.state_event_count(), 0U);
  EXPECT_TRUE(f.desktop_.changes().empty());
}

TEST(ShowWellness, NormalisesTheTexts) {
  // "é" takes two bytes in UTF-8. The 200 characters are cut to 120, which is 240 bytes, so the
  // limit counts characters. The spaces go first: cutting before trimming would count the two
  // leading spaces and leave only 118.
  std::string long_title;
  for (int i = 0; i < 200; ++i) {
    long_title += "é";
  }
  std::string kept;
  for (int i = 0; i < 120; ++i) {
    kept += "é";
  }
  struct Case {
    std::string text;
    std::string normalised;
  };
  const Case cases[] = {
      {"   ", "A little pause?"}, {"\t Water \n", "Water"}, {"  " + long_title + "  ", kept}};
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_wellness_message(c.text, "A little pause?"), c.normalised);
  }
  OverlayFixture f;
  WellnessAnnouncement a = drink_water(f);
  // A title of spaces only counts as empty, so both fields get their default texts.
  a.title = "  ";
  a.description = "";
  ASSERT_TRUE(show_wellness(f.context_, a).ok());
  EXPECT_EQ(f.record().title, "A little pause?");
  EXPECT_EQ(f.record().description, "Take three deep breaths.");
}

TEST(ShowWellness, RecordsTheBreakPlacesTheOverlayAndLeavesItHidden) {
  OverlayFixture f;
  // The overlay position expected at the end, 1920, 0, goes with this one; if the pet is moved,
  // the two may have to change together.
  f.desktop_.window("pet").position = {1800, 300};
  // Empty until the page is asked for. An empty optional never equals 0, so the check below also
  // fails if the page is not asked for at all.
  std::optional<std::size_t> events_when_page_asked;
  f.desktop_.on_call = [&](std::string_view call) {
    if (call == "ensure_page_loaded screensaver") {
      events_when_page_asked = f.state_event_count();
    }
  };
  // The clock stands 10 ms below the limit, so the 30-second break would end past it: plain
  // addition would wrap round to 29989, and ends_at_ms is expected to stop at the maximum instead.
  f.clock_.set_wall_ms(std::numeric_limits<std::uint64_t>::max() - 10);
  auto g = show_wellness(f.context_, drink_water(f));
  ASSERT_TRUE(g.ok()) << g.error();
  EXPECT_EQ(*g, 1U);
  EXPECT_EQ(events_when_page_asked, 0U) << "the page is asked for before the state is announced";
  EXPECT_TRUE(f.desktop_.window("screensaver").page_loaded);
  const app::ScreensaverState r = f.record();
  EXPECT_TRUE(r.is_showing);
  EXPECT_EQ(r.mode, "wellness");
  EXPECT_EQ(r.event_id, "drink-water");
  EXPECT_EQ(r.video_paths, f.clips_);
  EXPECT_EQ(r.ends_at_ms, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(r.duration_seconds, 30U);
  EXPECT_NE(r.token, 0U);
  EXPECT_EQ(f.state_events().back(), app::screensaver_state_json(r));
  // The window is looked at only after the queued main-thread work has run. At this stage it is
  // set up but hidden, and the pet stays until present_wellness.
  f.settle();
  const test::FakeWindow& overlay = f.desktop_.window("screensaver");
  EXPECT_FALSE(overlay.visible);
  EXPECT_FALSE(overlay.decorated);
  EXPECT_TRUE(overlay.always_on_top);
  EXPECT_EQ(overlay.position, (platform::PhysicalPosition{1920, 0}));
  EXPECT_TRUE(f.pet_visible());
}

TEST(ShowWellness, ARunningBreakIsReusedAndAnotherOverlayRefused) {
  OverlayFixture f;
  const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
  const std::size_t timers = f.desktop_.timers().pending();
  const std::uint64_t token = f.record().token;
  WellnessAnnouncement other = drink_water(f);
  // The second announcement is dropped though it asks for "stretch": the caller gets the running
  // generation, and the record's event id and token stay. Only the state is announced once more,
  // which makes two events.
  other.event_id = "stretch";
  auto again = show_wellness(f.context_, other);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, g);
  EXPECT_EQ(f.record().event_id, "drink-water");
  EXPECT_EQ(f.record().token, token);
  EXPECT_EQ(f.desktop_.timers().pending(), timers) << "no second preparation time-out";
  EXPECT_EQ(f.state_event_count(), 2U);

  // g2 is a second fixture here, not a generation. Its record is showing in another mode,
  // "preview", so the break is refused instead of reused.
  OverlayFixture g2;
  g2.edit([](app::ScreensaverState& s) {
    s.is_showing = true;
    s.mode = "preview";
  });
  EXPECT_EQ(show_wellness(g2.context_, drink_water(g2)).error(),
            "another fullscreen overlay is already showing");
}

TEST(ShowWellness, MissingWindowsAndScreens) {
  struct Case {
    const char* name;
    std::function<void(OverlayFixture&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"no pet window", [](OverlayFixture& f) { f.desktop_.remove_window("pet"); },
       "pet window not found"},
      {"no overlay", [](OverlayFixture& f) { f.desktop_.remove_window("screensaver"); },
       "screensaver window not found"},
      {"no screen at all", [](OverlayFixture& f) { f.desktop_.set_monitors({}, std::nullopt); },
       "no monitor available for wellness window"},
  };
  for (const Case& c : cases) {
    // A removed window or screen stays gone, so each case needs a fixture of its own.
    OverlayFixture f;
    c.arrange(f);
    auto shown = show_wellness(f.context_, drink_water(f));
    ASSERT_FALSE(shown.ok()) << c.name;
    EXPECT_EQ(shown.error(), c.error) << c.name;
    EXPECT_FALSE(f.record().is_showing);
  }
}

TEST(PresentWellness, RetiresThePetShowsAndFocusesTheOverlay) {
  struct Case {
    const char* name;
    bool pet_visible;
  };
  for (const Case c : {Case{"pet visible", true}, Case{"pet already hidden", false}}) {
    OverlayFixture f;
    f.desktop_.window("pet").visible = c.pet_visible;
    const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
    // present_wellness accepts only a released generation; without this step it answers
    // PresentationNotReleased.
    release_wellness_presentation(f.context_, g);
    EXPECT_TRUE(f.record().wellness_presentation_released);
    auto presented = present_wellness(f.context_, g);
    ASSERT_TRUE(presented.ok()) << presented.error();
    EXPECT_EQ(*presented, WellnessPresentOutcome::Accepted) << c.name;
    f.settle();
    EXPECT_FALSE(f.pet_visible()) << c.name;
    EXPECT_TRUE(f.overlay_visible());
    EXPECT_TRUE(f.desktop_.window("screensaver").focused);
    EXPECT_TRUE(f.record().screensaver_pet_retired);
    EXPECT_TRUE(f.record().wellness_presentation_started);
    const auto changes = f.desktop_.changes();
    // A pet that is already hidden is not hidden a second time, yet the record marks it as retired
    // in both cases.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), "hide pet"), c.pet_visible ? 1 : 0);
    EXPECT_EQ(f.state_event_count(), 3U) << "announced, released, presented";
  }
}

TEST(PresentWellness, RefusalsChangeNothingAndEmitNothing) {
  struct Case {
    const char* name;
    std::function<std::uint64_t(OverlayFixture&)> arrange; // answers the generation asked for
    WellnessPresentOutcome outcome;
  };
  // The generation decides which gate answers. With nothing showing, 0 equals the fresh record's
  // generation, so the answer is NotActive and not StaleGeneration; after a first break, g - 1 is
  // also 0 but the record stands at 1, so it is stale.
  const Case cases[] = {
      {"before release",
       [](OverlayFixture& f) { return *show_wellness(f.context_, drink_water(f)); },
       WellnessPresentOutcome::PresentationNotReleased},
      {"older generation",
       [](OverlayFixture& f) {
         const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
         release_wellness_presentation(f.context_, g);
         return g - 1;
       },
       WellnessPresentOutcome::StaleGeneration},
      {"nothing showing", [](OverlayFixture&) { return std::uint64_t{0}; },
       WellnessPresentOutcome::NotActive},
      {"twice", [](OverlayFixture& f) { return test::presented_break(f); },
       WellnessPresentOutcome::AlreadyStarted},
      {"started but the pet came back",
       [](OverlayFixture& f) {
         const std::uint64_t g = test::presented_break(f);
         // With the presentation already started, this flag alone turns the answer from
         // AlreadyStarted, as in the case above, into PetHideFailed.
         f.edit([](app::ScreensaverState& s) { s.screensaver_pet_retired = false; });
         return g;
       },
       WellnessPresentOutcome::PetHideFailed},
      {"no pet window",
       [](OverlayFixture& f) {
         const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
         release_wellness_presentation(f.context_, g);
         // The window is removed only now because show_wellness itself refuses to run without it.
         f.desktop_.remove_window("pet");
         return g;
       },
       WellnessPresentOutcome::PetWindowMissing},
  };
  for (const Case& c : cases) {
    OverlayFixture f;
    const std::uint64_t g = c.arrange(f);
    // Taken after arrange, whose own steps can already send events; from here on the count must
    // not move.
    const std::size_t events = f.state_event_count();
    const bool pet_visible = f.desktop_.has_window("pet") && f.pet_visible();
    const bool retired = f.record().screensaver_pet_retired;
    auto presented = present_wellness(f.context_, g);
    ASSERT_TRUE(presented.ok()) << c.name << ": " << presented.error();
    EXPECT_EQ(*presented, c.outcome) << c.name;
    EXPECT_EQ(f.state_event_count(), events) << c.name;
    EXPECT_EQ(f.record().screensaver_pet_retired, retired) << c.name;
    if (f.desktop_.has_window("pet")) {
      EXPECT_EQ(f.pet_visible(), pet_visible) << c.name;
    }
  }
}

TEST(PresentWellness, AFailedPetHideShowsThePetAgain) {
  struct Case {
    const char* name;
    bool show_fails;
    WellnessPresentOutcome outcome;
  };
  for (const Case c :
       {Case{"restored", false, WellnessPresentOutcome::PetHideFailed},
        Case{"restore failed", true, WellnessPresentOutcome::PetHideFailedAndRestoreFailed}}) {
    OverlayFixture f;
    test::LogCapture log;
    const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
    release_wellness_presentation(f.context_, g);
    // The failure comes back as an outcome, not as an error, and the overlay is not shown: the
    // break stays announced, with the pet not marked as retired.
    f.desktop_.call_errors["hide pet"] = "pet stuck";
    if (c.show_fails) {
      f.desktop_.call_errors["show pet"] = "pet gone";
    }
    const std::size_t events = f.state_event_count();
    // If the call returned an error, value_or would put Fenced in its place, which neither case
    // expects, so an error cannot pass for the wanted outcome.
    EXPECT_EQ(test::value_or(present_wellness(f.context_, g), WellnessPresentOutcome::Fenced),
              c.outcome);
    EXPECT_FALSE(f.record().screensaver_pet_retired) << c.name;
    EXPECT_TRUE(f.record().is_showing);
    EXPECT_FALSE(f.overlay_visible());
    EXPECT_EQ(f.state_event_count(), events);
    EXPECT_TRUE(logged(log, "[wellness] Pet retirement failed before fullscreen presentation "
                            "generation=1: pet stuck"));
  }
}

TEST(PresentWellness, AFailedOverlayShowRollsTheBreakBack) {
  OverlayFixture f;
  const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
  release_wellness_presentation(f.context_, g);
  // By the time the overlay is to be shown the pet is already retired, so the rollback has to undo
  // both halves, the record and the pet. The caller gets the original error.
  f.desktop_.call_errors["show screensaver"] = "no compositor";
  const int tray = f.tray_.calls;
  auto presented = present_wellness(f.context_, g);
  ASSERT_FALSE(presented.ok());
  EXPECT_EQ(presented.error(), "no compositor");
  f.settle();
  const app::ScreensaverState r = f.record();
  EXPECT_FALSE(r.is_showing);
  EXPECT_EQ(r.ends_at_ms, 0U);
  EXPECT_FALSE(r.screensaver_pet_retired);
  EXPECT_TRUE(f.pet_visible()) << "the pet came back";
  EXPECT_EQ(f.tray_.calls, tray + 1);
  EXPECT_EQ(f.state_events().back(), app::screensaver_state_json(r));
}

TEST(PresentWellness, WhenTheRollbackCannotHideEitherTheStateStays) {
  OverlayFixture f;
  const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
  release_wellness_presentation(f.context_, g);
  f.desktop_.call_errors["show screensaver"] = "no compositor";
  // With the hide failing as well, the break is not cleared: the record goes on showing, no event
  // is sent, and the error text names both failures, the show's first.
  f.desktop_.call_errors["hide screensaver"] = "window stuck";
  const std::size_t events = f.state_event_count();
  auto presented = present_wellness(f.context_, g);
  ASSERT_FALSE(presented.ok());
  EXPECT_EQ(presented.error(),
            "wellness show failed: no compositor; fullscreen rollback also failed: window stuck");
  EXPECT_TRUE(f.record().is_showing);
  EXPECT_FALSE(f.record().wellness_presentation_started);
  EXPECT_EQ(f.state_event_count(), events);
}

// On one thread another operation can only come in while a window call runs: staged here by
// changing the record inside the call, as that operation would.
TEST(PresentWellness, OvertakenWhileTheWindowSystemWorkedIsFenced) {
  struct Case {
    const char* name;
    const char* during;
    bool ended; // the break was ended meanwhile (else only its token moved on)
    // A moved token alone leaves the break showing, so the overlay stays up; when the break has
    // ended, the overlay is taken down again and the pet returns.
    bool overlay_left_visible;
  };
  const Case cases[] = {
      {"token moved while the pet hid", "hide pet", false, true},
      {"break ended while the overlay showed", "show screensaver", true, false},
  };
  for (const Case& c : cases) {
    OverlayFixture f;
    const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
    release_wellness_presentation(f.context_, g);
    f.desktop_.on_call = [&](std::string_view call) {
      if (call == c.during) {
        f.desktop_.on_call = nullptr;
        f.edit([&](app::ScreensaverState& s) {
          // The generation stays as it was; in the first case the new token alone tells
          // present_wellness that its earlier view of the record is out of date.
          app::advance_token(s);
          if (c.ended) {
            s.is_showing = false;
          }
        });
      }
    };
    auto presented = present_wellness(f.context_, g);
    ASSERT_TRUE(presented.ok()) << c.name;
    EXPECT_EQ(*presented, WellnessPresentOutcome::Fenced) << c.name;
    EXPECT_FALSE(f.record().wellness_presentation_started) << c.name;
    f.settle();
    EXPECT_EQ(f.overlay_visible(), c.overlay_left_visible) << c.name;
    if (c.ended) {
      EXPECT_FALSE(f.record().screensaver_pet_retired);
      EXPECT_TRUE(f.pet_visible()) << "the pet came back";
    }
  }
}

TEST(AcknowledgeVisibleFrame, AcceptsOnceAfterThePresentation) {
  OverlayFixture f;
  test::LogCapture log;
  const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
  release_wellness_presentation(f.context_, g);
  EXPECT_EQ(test::value_or(acknowledge_wellness_visible_frame(f.context_, g), Ack::Accepted),
            Ack::PresentationNotStarted);
  EXPECT_TRUE(log.lines().empty()) << "first gates answer without a log line";
  ASSERT_EQ(test::value_or(present_wellness(f.context_, g), WellnessPresentOutcome::Fenced),
            WellnessPresentOutcome::Accepted);
  const std::size_t events = f.state_event_count();
  EXPECT_EQ(test::value_or(acknowledge_wellness_visible_frame(f.context_, g), Ack::NotActive),
            Ack::Accepted);
  EXPECT_TRUE(f.record().wellness_presented);
  EXPECT_EQ(f.state_event_count(), events + 1);
  EXPECT_EQ(test::value_or(acknowledge_wellness_visible_frame(f.context_, g), Ack::NotActive),
            Ack::AlreadyAcknowledged);
  // A number ahead of the record counts as stale too, like g - 1 in the refusals of
  // present_wellness, and neither this nor the repeated acknowledgement sends an event.
  EXPECT_EQ(test::value_or(acknowledge_wellness_visible_frame(f.context_, g + 1), Ack::NotActive),
            Ack::StaleGeneration);
  EXPECT_EQ(f.state_event_count(), events + 1);
}

TEST(AcknowledgeVisibleFrame, APetThatIsNoLongerRetiredIsRefusedWithALogLine) {
  OverlayFixture f;
  test::LogCapture log;
  const std::uint64_t g = test::presented_break(f);
  // Unlike the first refusals in the test above, which stay silent, this one is logged: the
  // presentation had started but the pet no longer counts as retired.
  f.edit([](app::ScreensaverState& s) { s.screensaver_pet_retired = false; });
  EXPECT_EQ(test::value_or(acknowledge_wellness_visible_frame(f.context_, g), Ack::Accepted),
            Ack::PetHideFailed);
  EXPECT_FALSE(f.record().wellness_presented);
  EXPECT_TRUE(logged(log, "[wellness] ignored visible-frame acknowledgement generation=1 "
                          "outcome=PetHideFailed"));
}

TEST(WellnessTimeouts, AnUnprogressedBreakEndsAndThePetReturns) {
  struct Case {
    const char* name;
    bool release;
    bool present;
    const char* phase;
  };
  const Case cases[] = {
      {"announced only", false, false, "Preparation"},
      {"released, never presented", true, false, "Preparation"},
      {"presented, never acknowledged", true, true, "VisibleFrame"},
  };
  for (const Case& c : cases) {
    OverlayFixture f;
    test::LogCapture log;
    const std::uint64_t g = *show_wellness(f.context_, drink_water(f));
    if (c.release) {
      release_wellness_presentation(f.context_, g);
    }
    if (c.present) {
      // The clock in the third case: presented at 10 s, checked at 15 s when the preparation
      // time-out has passed, then moved to 30 s. That is 20 s after the presentation, past the 15
      // s in which the first visible frame has to be acknowledged.
      f.advance(std::chrono::seconds(10)); // inside the preparation time-out
      ASSERT_EQ(test::value_or(present_wellness(f.context_, g), WellnessPresentOutcome::Fenced),
                WellnessPresentOutcome::Accepted);
      f.advance(std::chrono::seconds(5)); // the preparation time-out passes, without effect
      EXPECT_TRUE(f.record().is_showing) << c.name;
      EXPECT_FALSE(f.pet_visible());
    }
    // Read just before the expiry so that the check covers its one tray update, whatever happened
    // earlier.
    const int tray = f.tray_.calls;
    f.advance(std::chrono::seconds(15));
    const app::ScreensaverState r = f.record();
    EXPECT_FALSE(r.is_showing) << c.name;
    EXPECT_FALSE(r.wellness_presentation_started);
    EXPECT_FALSE(r.screensaver_pet_retired);
    EXPECT_EQ(r.wellness_presentation_released, c.release) << "an expiry leaves the release";
    EXPECT_FALSE(f.overlay_visible());
    EXPECT_TRUE(f.pet_visible()) << c.name;
    EXPECT_EQ(f.tray_.calls, tray + 1);
    EXPECT_EQ(f.state_events().back(), app::screensaver_state_json(r));
    EXPECT_TRUE(logged(
        log, fmt::format("[wellness] presentation timed out generation=1 phase={}", c.phase)))
        << c.name;
  }
}

TEST(WellnessTimeouts, AnAcknowledgedBreakIsNotExpired) {
  OverlayFixture f;
  test::LogCapture log;
  test::acknowledged_break(f);
  // 16 s is past the 15 s after which an unacknowledged break ends in the other tests; the
  // acknowledgement is what keeps this one, and not even a log line appears.
  f.advance(std::chrono::seconds(16));
  EXPECT_TRUE(f.record().is_showing);
  EXPECT_TRUE(f.overlay_visible());
  EXPECT_TRUE(log.lines().empty());
}

TEST(WellnessTimeouts, AnExpiryThatCannotHideLogsBothLinesAndChangesNothing) {
  OverlayFixture f;
  test::LogCapture log;
  test::presented_break(f);
  // The overlay has to be hidden before the record is changed, so a failed hide leaves the break
  // showing and the pet retired. Both lines are still written, the cause first.
  f.desktop_.call_errors["hide screensaver"] = "window stuck";
  f.advance(std::chrono::seconds(15));
  EXPECT_TRUE(f.record().is_showing);
  EXPECT_TRUE(f.record().screensaver_pet_retired);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "[wellness] presentation timeout could not hide fullscreen generation=1 "
                "phase=VisibleFrame: window stuck",
                "[wellness] presentation timed out generation=1 phase=VisibleFrame"}));
}

TEST(WellnessTimeouts, AnExpiryOvertakenWhileItHidTheOverlayChangesNothing) {
  OverlayFixture f;
  test::LogCapture log;
  test::presented_break(f);
  f.desktop_.on_call = [&](std::string_view call) {
    if (call == "hide screensaver") {
      f.desktop_.on_call = nullptr;
      // The token moves while the expiry is inside the hide call, so what it finds afterwards is
      // no longer the state it set out to end. It must leave the record, the events and the log
      // alone.
      f.edit([](app::ScreensaverState& s) { app::advance_token(s); });
    }
  };
  const std::size_t events = f.state_event_count();
  f.advance(std::chrono::seconds(15));
  EXPECT_TRUE(f.record().is_showing);
  EXPECT_TRUE(f.record().screensaver_pet_retired);
  EXPECT_EQ(f.state_event_count(), events);
  EXPECT_TRUE(log.lines().empty());
}

TEST(WellnessTimeouts, APetThatCannotReturnStaysRetiredAndTheNextHideRetries) {
  OverlayFixture f;
  test::LogCapture log;
  const std::uint64_t g = test::presented_break(f);
  // Bringing the pet back includes moving its window; when that fails the pet is not shown.
  // screensaver_pet_retired stays set although the break is over, and so records that the return
  // is still owed.
  f.desktop_.window("pet").move_error = "pinned";
  f.advance(std::chrono::seconds(15));
  EXPECT_FALSE(f.record().is_showing);
  EXPECT_TRUE(f.record().screensaver_pet_retired);
  EXPECT_FALSE(f.pet_visible());
  EXPECT_TRUE(logged(log, "[wellness] presentation timeout could not restore Pet generation=1 "
                          "phase=VisibleFrame: pinned"));
  f.desktop_.window("pet").move_error.reset();
  // The same generation is accepted though is_showing is already false; with the move error gone,
  // this hide brings the pet back and clears the mark.
  auto hidden = hide_wellness_generation(f.context_, g);
  ASSERT_TRUE(hidden.ok()) << hidden.error();
  EXPECT_EQ(*hidden, app::FullscreenHideOutcome::Accepted);
  f.settle();
  EXPECT_FALSE(f.record().screensaver_pet_retired);
  EXPECT_TRUE(f.pet_visible());
}

} // namespace
} // namespace zorlan::wellness
