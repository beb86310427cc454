#pragma once

// The small routines every reminder command shares: where the state file lives (its writes:
// reminder_state_write.h), time stamps, due times, sources and derived identifiers.

#include "core/app_folders.h"
#include "core/result.h"
#include "reminders/reminder_records.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::reminders {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

inline constexpr std::string_view kStateFileName = "reminders-state.json";

// "reminders-state.json" in the data folder, or why there is none.
core::Result<std::filesystem::path> state_path(const core::Result<core::AppFolders>& folders);

// UTC, "Z", a fraction only when the nanoseconds are not zero, without trailing zeros.
core::Result<std::string> now_rfc3339(Instant at);
Instant instant_of_ms(std::uint64_t ms);

// An RFC 3339 date-time: date, "T", time with an optional fraction, then "Z" or an offset.
// A date the clock cannot count in nanoseconds (after 2262-04-11, before 1677-09-21) reads as
// the last (first) instant it can: never due, or long past.
core::Result<Instant> parse_trigger_at(std::string_view text);
// Seconds and nanoseconds since 1970, held to the clock's range.
Instant instant_of_seconds(std::int64_t seconds, std::int64_t nanos);

core::Status validate_source(const ReminderSource& source);

// SHA-256 of the text, first 16 bytes, with version 5 and variant bits set: the same text
// always names the same reminder.
std::string deterministic_uuid(std::string_view text);

} // namespace zorlan::reminders
