/*
 * Checks the text and time helpers that reminders rest on: ids derived from text, timestamps
 * written in UTC, triggers read from RFC 3339, source checks and UUID reading. The tests call the
 * helpers directly with literal input and share no state, so they can run in any order. Trigger
 * text that cannot be read gives an error, whereas a readable date outside the clock's range is
 * accepted and held to the nearest end.
 */
#include "core/uuid_text.h"
#include "reminders/reminder_routines.h"

#include <chrono>
#include <gtest/gtest.h>

namespace zorlan::reminders {
namespace {

using namespace std::chrono;

TEST(ReminderRoutines, DeterministicUuidIsSha256WithVersionAndVariantBits) {
  // SHA-256 of "abc" begins ba7816bf 8f01cfea 414140de 5dae2223. The first 16 bytes are kept; the
  // version turns cfea into 5fea, and the variant bits turn 41 into 81.
  EXPECT_EQ(deterministic_uuid("abc"), "ba7816bf-8f01-5fea-8141-40de5dae2223");
  for (const char* text : {"", "reminder-recreate:x", "reminder-tutorial:\xc3\xa9"}) {
    SCOPED_TRACE(text);
    const std::string id = deterministic_uuid(text);
    EXPECT_EQ(id, deterministic_uuid(text));
    ASSERT_EQ(id.size(), 36U);
    // Positions 14 and 19 are the first digits of the third and fourth groups. The variant fixes
    // only the top two bits of its digit, which leaves 8, 9, a or b.
    EXPECT_EQ(id[14], '5');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  }
  EXPECT_NE(deterministic_uuid("a"), deterministic_uuid("b"));
}

TEST(ReminderRoutines, NowRfc3339WritesUtcWithoutTrailingZeros) {
  const sys_days day = year(2026) / January / 2;
  const Instant at = day + hours(3) + minutes(4) + seconds(5);
  // Of the nine fraction digits 120000000 only 12 remains. A whole second drops the point as well,
  // while the zeros in front of a digit, as in .000001, have to stay.
  EXPECT_EQ(now_rfc3339(at + nanoseconds(120'000'000)).value(), "2026-01-02T03:04:05.12Z");
  EXPECT_EQ(now_rfc3339(at).value(), "2026-01-02T03:04:05Z");
  EXPECT_EQ(now_rfc3339(at + nanoseconds(1'000)).value(), "2026-01-02T03:04:05.000001Z");
  EXPECT_EQ(now_rfc3339(instant_of_ms(1'700'000'000'123)).value(), "2023-11-14T22:13:20.123Z");
}

TEST(ReminderRoutines, ParseTriggerAtTakesRfc3339DateTimesOnly) {
  // 09:30 in Tokyo is 00:30 UTC on the same day. The entry at 23:30-01:00 on 28 February is that
  // same instant, so the offset must be able to move the date.
  const Instant nine_thirty_tokyo = sys_days(year(2026) / March / 1) + minutes(30);
  const struct Case {
    const char* text;
    std::optional<Instant> instant;
  } cases[] = {
      {"2026-03-01T09:30:00+09:00", nine_thirty_tokyo},
      {"2026-03-01T00:30:00.5Z", nine_thirty_tokyo + milliseconds(500)},
      {"2026-03-01T00:30:00Z", nine_thirty_tokyo},
      {"2026-02-28T23:30:00-01:00", nine_thirty_tokyo},
      {"2026-03-01 09:30", std::nullopt},
      {"2026-03-01T09:30Z", std::nullopt},
      {"2026-03-01T09:30:00", std::nullopt},
      {"2026-02-30T09:30:00Z", std::nullopt},
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"2026-03-01T09:30:00.Z", std::nullopt},
      {"2026-03-01T09:30:00+0900", std::nullopt},
      {"2026-03-01T09:30:00Z ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_trigger_at(c.text);
    if (c.instant) {
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_EQ(*parsed, *c.instant);
    } else {
      ASSERT_FALSE(parsed.ok());
      // Wrong shape, impossible date and stray characters share this one message.
      EXPECT_EQ(parsed.error(), "invalid triggerAt");
    }
  }
}

// Nanoseconds since 1970 in 64 bits end at 2262-04-11T23:47:16.854775807Z and begin at
// 1677-09-21T00:12:43.145224192Z: dates beyond read as those ends, never wrapped around.
TEST(ReminderRoutines, ParseTriggerAtHoldsDatesBeyondTheClockToItsEnds) {
  const Instant last = Instant::max();
  const Instant first = Instant::min();
  const struct Case {
    const char* text;
    Instant instant;
  } cases[] = {
      {"2262-04-11T23:47:16.854775807Z", last},
      {"2262-04-11T23:47:16.854775806Z", last - nanoseconds(1)},
      {"2262-04-11T23:47:16.854775808Z", last},
      {"2262-04-11T23:47:17Z", last},
      // The same instant as the last one, written with an offset across midnight.
      {"2262-04-12T00:47:16.854775807+01:00", last},
      {"2262-04-11T22:47:17-01:00", last},
      {"2611-01-01T00:00:00Z", last},
      {"9999-12-31T23:59:59.999999999+00:00", last},
      {"1677-09-21T00:12:43.145224192Z", first},
      {"1677-09-21T00:12:43.145224193Z", first + nanoseconds(1)},
      {"1677-09-21T00:12:43.145224191Z", first},
      {"1677-09-21T00:12:43Z", first},
      {"0000-01-01T00:00:00Z", first},
      {"0000-01-01T00:00:00+23:59", first},
  };
  // The offset is applied before the limit: 22:47:17-01:00 is 23:47:17Z, just past the last
  // instant. Year 0000 at +23:59 falls before that year even begins in UTC and still reads as the
  // first instant.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_trigger_at(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, c.instant);
  }
  // Holding far dates to the ends keeps comparisons right: 2611 is still later than 2026, and 1066
  // still earlier.
  EXPECT_LT(*parse_trigger_at("2026-03-01T09:30:00Z"), *parse_trigger_at("2611-03-01T09:30:00Z"));
  EXPECT_GT(*parse_trigger_at("2026-03-01T09:30:00Z"), *parse_trigger_at("1066-10-14T09:30:00Z"));
}

TEST(ReminderRoutines, ValidateSourceChecksKindAndPetId) {
  const struct Case {
    ReminderSource source;
    const char* error; // nullptr: accepted
  } cases[] = {
      {{"ask", std::nullopt, std::nullopt}, nullptr},
      {{"quick_create", "ref", "22222222-2222-4222-8222-222222222222"}, nullptr},
      {{"Ask", std::nullopt, std::nullopt}, "unsupported reminder source kind"},
      {{"ask", std::nullopt, ""}, "originPetId must be a UUID"},
      {{"other", std::nullopt, "pet-1"}, "originPetId must be a UUID"},
  };
  // Kinds are matched by letter case, and a pet id may be absent but not empty, so nullopt passes
  // where "" is refused.
  for (const Case& c : cases) {
    auto checked = validate_source(c.source);
    if (c.error == nullptr) {
      EXPECT_TRUE(checked.ok()) << checked.error();
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

// Reads plain digits, the hyphenated form, that form in braces and that form after "urn:uuid:".
// Writing gives the lower-case hyphenated form.
TEST(UuidText, ReadsTheFourFormsInEitherCase) {
  const auto expected = core::parse_uuid("0123abcd-4567-89ef-0123-456789abcdef");
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(core::format_uuid(*expected), "0123abcd-4567-89ef-0123-456789abcdef");
  for (const char* text :
       {"0123ABCD456789EF0123456789ABCDEF", "0123ABCD-4567-89ef-0123-456789ABCDEF",
        "{0123abcd-4567-89ef-0123-456789abcdef}",
        "urn:uuid:0123abcd-4567-89ef-0123-456789abcdef"}) {
    EXPECT_EQ(core::parse_uuid(text), expected) << text;
  }
  // Near misses: a letter that is no hex digit, 36 characters with a hyphen missing, braces around
  // plain digits, a closing brace without its opening one, and a prefix lacking "uuid:".
  for (const char* text :
       {"", "0123abcd-4567-89ef-0123-456789abcdeg", "0123abcd4567-89ef-0123-456789abcdef0",
        "{0123abcd456789ef0123456789abcdef}", "0123abcd-4567-89ef-0123-456789abcdef}",
        "URN:0123abcd-4567-89ef-0123-456789abcdef"}) {
    EXPECT_EQ(core::parse_uuid(text), std::nullopt) << text;
  }
}

} // namespace
} // namespace zorlan::reminders
