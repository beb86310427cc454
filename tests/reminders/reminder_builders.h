/*
 * Builds reminders, account states and state files for the tests from short names, so that a test
 * can compute a record's id again with uuid(). reminder() gives a record, account_with() files
 * records under their ids, and state_with() puts an account into a state file.
 */
#pragma once

// Small records for the reminder tests. The manual clock starts at 2023-11-14T22:13:20Z.

#include "reminders/reminder_records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::test {

// The same instant as kNowText, in milliseconds; kTomorrow is 24 hours later.
inline constexpr std::uint64_t kStartMs = 1'700'000'000'000ULL;
inline constexpr const char* kNowText = "2023-11-14T22:13:20Z";
inline constexpr const char* kTomorrow = "2023-11-15T22:13:20Z";
inline constexpr const char* kSecondAgo = "2023-11-14T22:13:19Z";

// A UUID-shaped id holding the name's bytes in hexadecimal: one per short name.
inline std::string uuid(const std::string& name) {
  std::string hex;
  for (char c : name) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  // Pads to 32 digits, so a name may have at most 16 bytes; "a" is 61 and gives
  // 00000000-0000-0000-0000-000000000061.
  hex.insert(0, 32 - hex.size(), '0');
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// By default it falls due a day after the clock's start.
inline reminders::Reminder reminder(const std::string& name, std::uint64_t generation = 1,
                                    std::optional<std::uint64_t> acknowledged = std::nullopt,
                                    const std::string& trigger_at = kTomorrow) {
  return reminders::Reminder{uuid(name),
                             "text of " + name,
                             trigger_at,
                             generation,
                             acknowledged,
                             {"ask", std::nullopt, std::nullopt},
                             "2023-01-01T00:00:00Z",
                             "2023-01-01T00:00:00Z"};
}

inline reminders::ReminderAccountState
account_with(std::initializer_list<reminders::Reminder> list) {
  reminders::ReminderAccountState account;
  for (const auto& r : list) {
    // Records of the same name share an id, and the last one listed wins.
    account.reminders[r.id] = r;
  }
  return account;
}

inline reminders::ReminderStateFile state_with(const std::string& account_id,
                                               reminders::ReminderAccountState account) {
  reminders::ReminderStateFile file;
  file.accounts[account_id] = std::move(account);
  return file;
}

} // namespace zorlan::test
