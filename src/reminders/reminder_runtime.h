#pragma once

// The reminder store in memory: every account's replica, whether the state file could be
// used, and which account the main window activated. One lock guards all of it
// (AppState::reminders).

#include "core/timers.h"
#include "reminders/reminder_records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::reminders {

struct ActiveAccount {
  std::string account_id;
  std::uint64_t account_epoch = 0;
  friend bool operator==(const ActiveAccount&, const ActiveAccount&) = default;
};

// The reminder tutorial in progress: its practice reminder lives only here, never in the file.
enum class TutorialPhase : std::uint8_t {
  Begun = 0,
  PromptOpened = 1,
  Scheduled = 2, // the practice reminder waits for its one-second timer
  Due = 3,       // the practice card is up
  AcknowledgedInRun = 4,
};

struct ReminderTutorialState {
  std::string tutorial_id;
  std::optional<std::string> trigger_at;
  TutorialPhase phase = TutorialPhase::Begun;
};

// A pending timer callback. The token tells a callback that was already running when it was
// cancelled that it is no longer the armed one.
struct ArmedTimer {
  core::TimerId id = 0;
  std::uint64_t token = 0;
};

struct ReminderRuntime {
  ReminderStateFile state;
  // Set at start-up when the state file exists but could not be used; final for the process.
  std::optional<std::string> unavailable;
  std::optional<ActiveAccount> active_account;
  std::optional<std::string> ready_artwork_key;
  std::optional<std::string> daily_pet_id;
  std::optional<ReminderTutorialState> tutorial;
  std::optional<std::string> acknowledged_tutorial_id;
  // The one due-time timer and the practice reminder's timer; absent when disarmed.
  std::optional<ArmedTimer> timer;
  std::optional<ArmedTimer> tutorial_timer;
  std::uint64_t next_timer_token = 1;
};

} // namespace zorlan::reminders
