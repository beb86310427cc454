/*
 * Turns instants into RFC 3339 text and back, checks a reminder's source and derives identifiers
 * from text. Parsing reads fixed positions through digits(), reduces date, time and offset to UTC
 * seconds plus nanoseconds, and leaves the fit into the clock's range to instant_of_seconds(). The
 * functions share no state.
 */
#include "reminders/reminder_routines.h"

#include "core/digest.h"
#include "core/files.h"
#include "core/uuid_text.h"
#include "reminders/reminder_json_write.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorlan::reminders {
namespace chrono = std::chrono;

core::Result<std::filesystem::path> state_path(const core::Result<core::AppFolders>& folders) {
  if (!folders) {
    return core::err(folders.error());
  }
  return folders->data / kStateFileName;
}

Instant instant_of_ms(std::uint64_t ms) {
  return Instant(chrono::milliseconds(static_cast<std::int64_t>(ms)));
}

core::Result<std::string> now_rfc3339(Instant at) {
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970: one second
  // before the epoch is 1969-12-31 and 23:59:59.
  const auto day = chrono::floor<chrono::days>(at);
  const chrono::year_month_day date(day);
  const int year = static_cast<int>(date.year());
  if (year < 0 || year > 9999) {
    return core::err(fmt::format("year {} is outside 0 to 9999", year));
  }
  const chrono::hh_mm_ss time(at - day);
  std::string text =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), time.hours().count(), time.minutes().count(),
                  time.seconds().count());
  const auto nanos = time.subseconds().count();
  if (nanos != 0) {
    // Padding to nine digits keeps the leading zeros: 5 ms is 005000000 and ends as .005. The test
    // for zero above guarantees that a digit survives the trim.
    std::string fraction = fmt::format("{:09}", nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + "Z";
}

namespace {

// Takes exactly `count` ASCII digits, no sign or space; `out` may hold a partial value after a
// failure.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) {
    return false;
  }
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

} // namespace

core::Result<Instant> parse_trigger_at(std::string_view text) {
  const auto invalid = [] { return core::err("invalid triggerAt"); };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The tests run left to right, so the length check comes before the first single-character
  // index. Date and time take 19 characters and the shortest zone, Z, makes 20.
  if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour) || text[13] != ':' ||
      !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
    return invalid();
  }
  const chrono::year_month_day date{chrono::year(year), chrono::month(static_cast<unsigned>(month)),
                                    chrono::day(static_cast<unsigned>(day))};
  // ok() refuses days the month lacks, such as 30 February; a leap second, 60, is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
    return invalid();
  }
  std::size_t at = 19;
  std::int64_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    // Each digit is worth a tenth of the one before: .25 gives 200,000,000 + 50,000,000. After
    // nine digits the scale is 0, so further digits are read but add nothing.
    std::int64_t scale = 100'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      nanos += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) {
      return invalid();
    }
  }
  chrono::minutes offset{0};
  // Either zone form must finish exactly at the end of the text, so trailing characters are
  // refused.
  if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    // UTC
  } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
    int oh = 0, om = 0;
    if (!digits(text, at + 1, 2, oh) || !digits(text, at + 4, 2, om) || oh > 23 || om > 59) {
      return invalid();
    }
    // The offset is subtracted from the local time below: 12:00 at +02:00 is 10:00 UTC, and at
    // -05:30 it is 17:30.
    offset = chrono::hours(oh) + chrono::minutes(om);
    if (text[at] == '-') {
      offset = -offset;
    }
  } else {
    return invalid();
  }
  // Seconds fit easily for years 0 to 9999; nanoseconds since 1970 only from 1677 to 2262.
  const std::int64_t seconds =
      static_cast<std::int64_t>(chrono::sys_days(date).time_since_epoch().count()) * 86'400 +
      hour * 3'600 + minute * 60 + second - chrono::seconds(offset).count();
  return instant_of_seconds(seconds, nanos);
}

Instant instant_of_seconds(std::int64_t seconds, std::int64_t nanos) {
  // Before 1970 the fraction is borrowed from the next second: the clock's first instants lie
  // less than a second after a whole second it cannot hold.
  if (seconds < 0 && nanos > 0) {
    // Minus 1.5 s arrives as -2 and 500,000,000 and becomes -1 and -500,000,000, the same instant.
    seconds += 1;
    nanos -= 1'000'000'000;
  }
  std::int64_t count = 0;
  if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &count) ||
      __builtin_add_overflow(count, nanos, &count)) {
    return seconds > 0 ? Instant::max() : Instant::min();
  }
  return Instant(chrono::nanoseconds(count));
}

core::Status validate_source(const ReminderSource& source) {
  static constexpr std::string_view kinds[] = {"ask", "other", "provider", "quick_create"};
  if (std::find(std::begin(kinds), std::end(kinds), source.kind) == std::end(kinds)) {
    return core::err("unsupported reminder source kind");
  }
  if (source.origin_pet_id && !core::parse_uuid(*source.origin_pet_id)) {
    return core::err(fmt::format("{} must be a UUID", "originPetId"));
  }
  return {};
}

std::string deterministic_uuid(std::string_view text) {
  const std::string digest = core::sha256(text);
  core::UuidBytes bytes{};
  std::copy_n(digest.begin(), bytes.size(), bytes.begin());
  // The high four bits become 5 and the low four stay: 0xAB turns into 0x5B. In byte 8 only the
  // top two bits change, to 10: 0xFF turns into 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0fU) | 0x50U);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3fU) | 0x80U);
  return core::format_uuid(bytes);
}

} // namespace zorlan::reminders
