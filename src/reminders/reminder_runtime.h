#pragma once

// The reminder store in memory: every account's replica, whether the state file could be
// used, and which account the main window activated. One lock guards all of it
// (AppState::reminders).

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

// The reminder tutorial in progress; its owner lays it out.
struct ReminderTutorialState {};

struct ReminderRuntime {
  ReminderStateFile state;
  // Set at start-up when the state file exists but could not be used; final for the process.
  std::optional<std::string> unavailable;
  std::optional<ActiveAccount> active_account;
  std::optional<std::string> ready_artwork_key;
  std::optional<std::string> daily_pet_id;
  std::optional<ReminderTutorialState> tutorial;
  std::optional<std::string> acknowledged_tutorial_id;
};

} // namespace zorlan::reminders
