// The overlay's record: its JSON form, its counters, the outcome texts and the broadcast.

#include "app/screensaver_record.h"
#include "overlay_fixture.h"
#include "windows/pet_wellness_gate.h"

#include <gtest/gtest.h>
#include <limits>

namespace zorlan::app {
namespace {

// The top of the 64-bit range, where the counters and the end time must not wrap to zero.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The whole text is compared, so a change in key order, spelling or default fails here. An absent
// event id is written as null, not left out.
TEST(ScreensaverRecord, DefaultsAreTheSixteenKeysInOrder) {
  EXPECT_EQ(screensaver_state_json(ScreensaverState{}),
            R"({"description":"Take three deep breaths.","eventId":null,"isShowing":false,)"
            R"("durationSeconds":30,"endsAtMs":0,"mode":"scheduled","petId":"",)"
            R"("title":"A little pause?","generation":0,"videoPaths":[],)"
            R"("screensaverPresentationStarted":false,"screensaverPresented":false,)"
            R"("screensaverPetRetired":false,"wellnessPresentationReleased":false,)"
            R"("wellnessPresentationStarted":false,"wellnessPresented":false})");
}

// Searches for fragments that include neighbouring punctuation, which also fixes the order:
// eventId directly before isShowing, and wellnessPresented last before the closing brace.
TEST(ScreensaverRecord, APresentedBreakWritesEveryFieldAndNeverTheToken) {
  ScreensaverState s;
  s.event_id = "co-breathe";
  s.is_showing = true;
  // The largest value must come out digit for digit; passing it through a double would round it.
  s.ends_at_ms = kMax;
  s.mode = "wellness";
  s.pet_id = "mochi";
  s.title = "Breathe \"together\"";
  s.generation = 7;
  s.video_paths = {"/a.webm", "/b.webm"};
  s.wellness_presented = true;
  // No other field set here produces "99", so finding it in the text would mean that the token had
  // leaked out.
  s.token = 99;
  const std::string json = screensaver_state_json(s);
  EXPECT_NE(json.find(R"("eventId":"co-breathe","isShowing":true)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("endsAtMs":18446744073709551615)"), std::string::npos);
  EXPECT_NE(json.find(R"("title":"Breathe \"together\"")"), std::string::npos);
  EXPECT_NE(json.find(R"("videoPaths":["/a.webm","/b.webm"])"), std::string::npos);
  EXPECT_NE(json.find(R"("wellnessPresented":true})"), std::string::npos);
  EXPECT_EQ(json.find("token"), std::string::npos);
  EXPECT_EQ(json.find("99"), std::string::npos);
}

// The counters treat the limit differently. The token goes from the maximum to 1 and so skips
// zero, while the generation stays at the maximum.
TEST(ScreensaverRecord, CountersSaturateOrSkipZero) {
  struct Case {
    std::uint64_t token;
    std::uint64_t advanced;
  };
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{kMax - 1, kMax}, Case{kMax, 1}}) {
    ScreensaverState s;
    s.token = c.token;
    EXPECT_EQ(advance_token(s), c.advanced) << c.token;
    EXPECT_EQ(s.token, c.advanced);
  }
  EXPECT_EQ(next_generation(0), 1U);
  EXPECT_EQ(next_generation(kMax - 1), kMax);
  EXPECT_EQ(next_generation(kMax), kMax);
  EXPECT_EQ(saturating_end_ms(1'000, 30'000), 31'000U);
  // This sum would pass the limit by one and is held at the maximum; the next one reaches the
  // maximum exactly without overflowing.
  EXPECT_EQ(saturating_end_ms(kMax - 29'999, 30'000), kMax);
  EXPECT_EQ(saturating_end_ms(kMax - 30'000, 30'000), kMax);
}

// Samples each outcome type, since several share names such as PetHideFailed and Fenced.
// outcome_text gives the snake-case form, and outcome_name gives the enumerator as spelled in the
// code.
TEST(ScreensaverRecord, OutcomesAnswerTheirSnakeCaseTexts) {
  EXPECT_EQ(outcome_text(WellnessPresentOutcome::PetHideFailedAndRestoreFailed),
            "pet_hide_failed_and_restore_failed");
  EXPECT_EQ(outcome_text(WellnessPresentOutcome::PresentationNotReleased),
            "presentation_not_released");
  EXPECT_EQ(outcome_text(WellnessPresentOutcome::PetWindowMissing), "pet_window_missing");
  EXPECT_EQ(outcome_text(WellnessVisibleFrameAckOutcome::AlreadyAcknowledged),
            "already_acknowledged");
  EXPECT_EQ(outcome_text(WellnessVisibleFrameAckOutcome::PresentationNotStarted),
            "presentation_not_started");
  EXPECT_EQ(outcome_name(WellnessVisibleFrameAckOutcome::PetHideFailed), "PetHideFailed");
  EXPECT_EQ(outcome_text(FullscreenHideOutcome::AlreadyHidden), "already_hidden");
  EXPECT_EQ(outcome_text(FullscreenHideOutcome::WrongMode), "wrong_mode");
  EXPECT_EQ(outcome_text(ScreensaverPresentOutcome::AlreadyStarted), "already_started");
  EXPECT_EQ(outcome_text(ScreensaverPresentOutcome::Fenced), "fenced");
}

// Editing the record does not broadcast by itself; the single event comes from the explicit call,
// and its payload is the same JSON the record gives directly.
TEST(ScreensaverRecord, TheBroadcastCarriesTheRecordToEveryWindow) {
  test::OverlayFixture f;
  f.edit([](ScreensaverState& s) { s.generation = 3; });
  emit_screensaver_state(f.app(), f.state());
  ASSERT_EQ(f.emitter_.events().size(), 1U);
  EXPECT_EQ(f.emitter_.events()[0].label, "");
  EXPECT_EQ(f.emitter_.events()[0].payload, screensaver_state_json(f.record()));
}

// The pet window's gate, first matching row of its table, for both hand-off values.
TEST(ScreensaverRecord, TheGateFollowsItsTable) {
  using windows::WellnessGate;
  // Each row holds the record's flags and the gate's expected answer without and with a hand-off,
  // so one record is checked twice.
  struct Case {
    const char* mode;
    bool showing, started, presented, retired, wellness_presented;
    WellnessGate without_handoff, with_handoff;
  };
  const WellnessGate A = WellnessGate::Allow, H = WellnessGate::Hide, P = WellnessGate::Preserve;
  // The hand-off matters in just two rows, a presented break that is no longer showing: Preserve
  // without it, Allow with it. There wellness_presented outweighs the retired flag, while a
  // retired pet without it gives Hide. A preview that is merely prepared gives Allow, in line with
  // the pet staying visible until the screensaver is presented.
  const Case cases[] = {
      {"wellness", true, false, false, true, false, H, H},
      {"wellness", true, false, false, false, true, P, P},
      {"wellness", false, false, false, true, true, P, A},
      {"wellness", false, false, false, false, true, P, A},
      {"wellness", false, false, false, true, false, H, H},
      {"wellness", false, false, false, false, false, A, A},
      {"preview", false, false, true, false, false, H, H},
      {"preview", false, false, false, true, false, H, H},
      {"preview", true, false, false, true, false, H, H},
      {"scheduled", false, false, false, false, false, A, A},
      {"preview", true, true, false, false, false, P, P},
      {"preview", true, false, false, false, false, A, A},
  };
  for (const Case& c : cases) {
    // A new record for each row keeps flags from leaking into the next; fields not set here keep
    // their defaults.
    ScreensaverState s;
    s.mode = c.mode;
    s.is_showing = c.showing;
    s.screensaver_presentation_started = c.started;
    s.screensaver_presented = c.presented;
    s.screensaver_pet_retired = c.retired;
    s.wellness_presented = c.wellness_presented;
    EXPECT_EQ(windows::pet_window_wellness_gate(s, false), c.without_handoff)
        << c.mode << " showing=" << c.showing << " retired=" << c.retired;
    EXPECT_EQ(windows::pet_window_wellness_gate(s, true), c.with_handoff)
        << c.mode << " showing=" << c.showing << " retired=" << c.retired;
  }
}

} // namespace
} // namespace zorlan::app
