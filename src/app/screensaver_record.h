#pragma once

// The fullscreen overlay's record: its JSON form, its two counters, the answers of the
// presentation commands, and the broadcast of every change.

#include "app/owner_records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorlan::app {

class App;
struct AppState;

inline constexpr const char* kScreensaverStateEvent = "screensaver://state";

// A new presentation's number: +1, staying at 2^64 - 1 once there.
std::uint64_t next_generation(std::uint64_t generation);
// +1 with wrap-around, and 1 in place of 0: an advanced token is never 0. Answers the new value.
std::uint64_t advance_token(ScreensaverState& state);
// `now_ms` plus `duration_ms`, or 2^64 - 1 when the sum would overflow.
std::uint64_t saturating_end_ms(std::uint64_t now_ms, std::uint64_t duration_ms);

// The sixteen keys in declaration order, "eventId" null when absent, compact.
std::string screensaver_state_json(const ScreensaverState& state);

// Copies the record under its lock (the default record when the lock is poisoned) and sends it
// to every window; a failed send is ignored. Holds no lock while it sends.
void emit_screensaver_state(const App& app, AppState& state);

enum class WellnessPresentOutcome : std::uint8_t {
  Accepted,
  AlreadyStarted,
  StaleGeneration,
  NotActive,
  PresentationNotReleased,
  PetWindowMissing,
  PetHideFailed,
  PetHideFailedAndRestoreFailed,
  Fenced,
};

enum class WellnessVisibleFrameAckOutcome : std::uint8_t {
  Accepted,
  AlreadyAcknowledged,
  StaleGeneration,
  NotActive,
  PresentationNotReleased,
  PresentationNotStarted,
  PetHideFailed,
};

enum class FullscreenHideOutcome : std::uint8_t {
  Accepted,
  AlreadyHidden,
  StaleGeneration,
  WrongMode,
  Fenced,
};

enum class ScreensaverPresentOutcome : std::uint8_t {
  Accepted,
  AlreadyStarted,
  StaleGeneration,
  NotActive,
  WrongMode,
  PetHideFailed,
  PetHideFailedAndRestoreFailed,
  Fenced,
};

// The snake_case texts the commands answer.
std::string_view outcome_text(WellnessPresentOutcome outcome);
std::string_view outcome_text(WellnessVisibleFrameAckOutcome outcome);
std::string_view outcome_text(FullscreenHideOutcome outcome);
std::string_view outcome_text(ScreensaverPresentOutcome outcome);
// The acknowledgement's variant name ("AlreadyAcknowledged"), as its log line prints it.
std::string_view outcome_name(WellnessVisibleFrameAckOutcome outcome);

} // namespace zorlan::app
