/*
 * Turns the overlay's record into JSON, sends it to the windows, and holds the arithmetic and
 * answer texts that go with it. A broadcast carries the whole record as it stands when the lock is
 * taken, not the difference from the last one. The counter helpers take no lock and work on what
 * they are given, so guarding a shared record is left to the caller. The outcome texts are string
 * literals, so the returned views stay valid for the whole run.
 */
#include "app/screensaver_record.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/json_writer.h"

#include <limits>

namespace zorlan::app {

// Stops at the top instead of wrapping, so a later generation never compares lower than an earlier
// one. Once there, further calls give the same number again.
std::uint64_t next_generation(std::uint64_t generation) {
  return generation == std::numeric_limits<std::uint64_t>::max() ? generation : generation + 1;
}

// Changes the record in place. From 2^64 - 1 the addition gives 0, which is replaced by 1, so 0
// never comes out as an advanced token.
std::uint64_t advance_token(ScreensaverState& state) {
  state.token += 1; // unsigned: wraps to 0 past the top
  if (state.token == 0) {
    state.token = 1;
  }
  return state.token;
}

std::uint64_t saturating_end_ms(std::uint64_t now_ms, std::uint64_t duration_ms) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The test subtracts from the maximum, which cannot underflow, so the sum is formed only when it
  // fits. With a duration of 10 and a time 5 below the maximum, the time is above max - 10 and the
  // maximum is returned.
  return now_ms > max - duration_ms ? max : now_ms + duration_ms;
}

// The record's token is not among the keys. A new field of the record reaches the windows only
// when a key is added here.
std::string screensaver_state_json(const ScreensaverState& s) {
  namespace json = core::json;
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("description");
  w.string(s.description);
  w.key("eventId");
  // The writer takes a pointer so that absence can be told from an empty text: null stands for no
  // event, otherwise it points at the string inside the optional.
  w.optional_string(s.event_id ? &*s.event_id : nullptr);
  w.key("isShowing");
  w.boolean(s.is_showing);
  w.key("durationSeconds");
  w.unsigned_integer(s.duration_seconds);
  w.key("endsAtMs");
  w.unsigned_integer(s.ends_at_ms);
  w.key("mode");
  w.string(s.mode);
  w.key("petId");
  w.string(s.pet_id);
  w.key("title");
  w.string(s.title);
  w.key("generation");
  w.unsigned_integer(s.generation);
  w.key("videoPaths");
  w.begin_array();
  for (const std::string& path : s.video_paths) {
    w.string(path);
  }
  w.end_array();
  w.key("screensaverPresentationStarted");
  w.boolean(s.screensaver_presentation_started);
  w.key("screensaverPresented");
  w.boolean(s.screensaver_presented);
  w.key("screensaverPetRetired");
  w.boolean(s.screensaver_pet_retired);
  w.key("wellnessPresentationReleased");
  w.boolean(s.wellness_presentation_released);
  w.key("wellnessPresentationStarted");
  w.boolean(s.wellness_presentation_started);
  w.key("wellnessPresented");
  w.boolean(s.wellness_presented);
  w.end_object();
  return out;
}

void emit_screensaver_state(const App& app, AppState& state) {
  ScreensaverState copy;
  // The guard lives only as long as this if statement, so the lock is free again before the JSON
  // is built and sent. The copy is what makes that possible.
  if (auto locked = state.screensaver.lock()) {
    copy = **locked;
  }
  (void)app.events().emit_all(kScreensaverStateEvent, screensaver_state_json(copy));
}

std::string_view outcome_text(WellnessPresentOutcome outcome) {
  switch (outcome) {
  case WellnessPresentOutcome::Accepted:
    return "accepted";
  case WellnessPresentOutcome::AlreadyStarted:
    return "already_started";
  case WellnessPresentOutcome::StaleGeneration:
    return "stale_generation";
  case WellnessPresentOutcome::NotActive:
    return "not_active";
  case WellnessPresentOutcome::PresentationNotReleased:
    return "presentation_not_released";
  case WellnessPresentOutcome::PetWindowMissing:
    return "pet_window_missing";
  case WellnessPresentOutcome::PetHideFailed:
    return "pet_hide_failed";
  case WellnessPresentOutcome::PetHideFailedAndRestoreFailed:
    return "pet_hide_failed_and_restore_failed";
  case WellnessPresentOutcome::Fenced:
    return "fenced";
  }
  // Each enumerator returns above, so only a value outside the enumeration gets here; it is
  // answered like Fenced.
  return "fenced";
}

std::string_view outcome_text(WellnessVisibleFrameAckOutcome outcome) {
  switch (outcome) {
  case WellnessVisibleFrameAckOutcome::Accepted:
    return "accepted";
  case WellnessVisibleFrameAckOutcome::AlreadyAcknowledged:
    return "already_acknowledged";
  case WellnessVisibleFrameAckOutcome::StaleGeneration:
    return "stale_generation";
  case WellnessVisibleFrameAckOutcome::NotActive:
    return "not_active";
  case WellnessVisibleFrameAckOutcome::PresentationNotReleased:
    return "presentation_not_released";
  case WellnessVisibleFrameAckOutcome::PresentationNotStarted:
    return "presentation_not_started";
  case WellnessVisibleFrameAckOutcome::PetHideFailed:
    return "pet_hide_failed";
  }
  // This enumeration has no Fenced, so a value outside it is answered as not active.
  return "not_active";
}

// Has the same cases and the same fallback as the matching outcome_text, in the enumerators' own
// spelling. A new enumerator needs a case in both, or it is reported as not active.
std::string_view outcome_name(WellnessVisibleFrameAckOutcome outcome) {
  switch (outcome) {
  case WellnessVisibleFrameAckOutcome::Accepted:
    return "Accepted";
  case WellnessVisibleFrameAckOutcome::AlreadyAcknowledged:
    return "AlreadyAcknowledged";
  case WellnessVisibleFrameAckOutcome::StaleGeneration:
    return "StaleGeneration";
  case WellnessVisibleFrameAckOutcome::NotActive:
    return "NotActive";
  case WellnessVisibleFrameAckOutcome::PresentationNotReleased:
    return "PresentationNotReleased";
  case WellnessVisibleFrameAckOutcome::PresentationNotStarted:
    return "PresentationNotStarted";
  case WellnessVisibleFrameAckOutcome::PetHideFailed:
    return "PetHideFailed";
  }
  return "NotActive";
}

std::string_view outcome_text(FullscreenHideOutcome outcome) {
  switch (outcome) {
  case FullscreenHideOutcome::Accepted:
    return "accepted";
  case FullscreenHideOutcome::AlreadyHidden:
    return "already_hidden";
  case FullscreenHideOutcome::StaleGeneration:
    return "stale_generation";
  case FullscreenHideOutcome::WrongMode:
    return "wrong_mode";
  case FullscreenHideOutcome::Fenced:
    return "fenced";
  }
  // Reached only by a value that is no enumerator.
  return "fenced";
}

// Shares its texts with the wellness presentation where the outcomes match. It has "wrong_mode" of
// its own, and lacks the not-released and missing-window answers.
std::string_view outcome_text(ScreensaverPresentOutcome outcome) {
  switch (outcome) {
  case ScreensaverPresentOutcome::Accepted:
    return "accepted";
  case ScreensaverPresentOutcome::AlreadyStarted:
    return "already_started";
  case ScreensaverPresentOutcome::StaleGeneration:
    return "stale_generation";
  case ScreensaverPresentOutcome::NotActive:
    return "not_active";
  case ScreensaverPresentOutcome::WrongMode:
    return "wrong_mode";
  case ScreensaverPresentOutcome::PetHideFailed:
    return "pet_hide_failed";
  case ScreensaverPresentOutcome::PetHideFailedAndRestoreFailed:
    return "pet_hide_failed_and_restore_failed";
  case ScreensaverPresentOutcome::Fenced:
    return "fenced";
  }
  return "fenced";
}

} // namespace zorlan::app
