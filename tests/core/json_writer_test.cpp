/*
 * Pins down the exact text the JSON writer produces and checks that the parser reads it back to
 * the same values. Two helpers turn a single float or string into text for tables of cases, while
 * one sample record is written call by call and compared with a compact and a pretty literal. The
 * pretty literal is also parsed and written again in both styles, so the sample's calls and both
 * literals describe one document and have to change together.
 */
#include "core/json.h"
#include "core/json_writer.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace zorlan::core::json {
namespace {

std::string float_text(double f) {
  std::string out;
  append_float(out, f);
  return out;
}

std::string string_text(std::string_view s) {
  std::string out;
  append_string(out, s);
  return out;
}

// The layout depends on where the point falls: 1e-5 is still written out while 1e-6 takes an
// exponent, and 1e15 is written out while 1e16 is not. Whole numbers written out keep ".0", which
// marks them as floats. 12345678901234567 lies between two doubles and rounds to the one ending in
// 568, hence its digits. JSON has no number for NaN or the infinities, so they become null.
TEST(JsonFloat, WritesShortestDigitsInTheReadableLayout) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {-1.5, "-1.5"},
      {0.25, "0.25"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {0.001234, "0.001234"},
      {1.2345e-5, "0.000012345"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1234567890123456.0, "1234567890123456.0"}, // 16 digits before the point
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"}, // 17 digits before the point
      {12345678901234567.0, "1.2345678901234568e16"},
      {1e20, "1e20"},
      {-2.5e300, "-2.5e300"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(float_text(c.value), c.text);
  }
}

// The shortest digits must still name exactly one double, so the comparison is exact, without a
// tolerance. 1e22 is the case whose text has no point at all: the exponent alone has to make it a
// float.
TEST(JsonFloat, ReadsBackAsTheSameFloat) {
  const double values[] = {
      0.1,    1.0 / 3.0, 2.0 / 3.0e10, 6.02214076e23,          1e-300,    4.35e-5,
      9.5e15, -123.456,  5e-324,       1.7976931348623157e308, 100000.01, 1e22};
  for (double f : values) {
    const std::string text = float_text(f);
    SCOPED_TRACE(text);
    auto parsed = parse(text);
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->kind(), Kind::Float); // never mistaken for an integer
    EXPECT_EQ(parsed->as_float(), f);
  }
}

TEST(JsonString, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    // Owns its bytes, since one case is built from a temporary std::string that a view would
    // outlive.
    std::string input;
    std::string_view text;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"a/b", R"("a/b")"},
      {"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x90\xBE", "\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x90\xBE\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(string_text(c.input), c.text);
  }
}

// A record with every kind of value, nested and empty containers included.
void write_sample(Writer& w) {
  w.begin_object();
  w.key("name");
  w.string("Mochi");
  w.key("age");
  w.unsigned_integer(3);
  w.key("offset");
  w.integer(-2);
  w.key("weights");
  w.begin_array();
  w.floating(1.5);
  w.floating(2.0);
  w.end_array();
  w.key("empty_list");
  w.begin_array();
  w.end_array();
  w.key("empty_map");
  w.begin_object();
  w.end_object();
  w.key("nested");
  w.begin_object();
  w.key("ok");
  w.boolean(true);
  w.key("none");
  w.null();
  w.key("list");
  w.begin_array();
  w.begin_object();
  w.key("k");
  // A null pointer still writes a value, so the key before it is not left without one.
  w.optional_string(nullptr);
  w.end_object();
  w.begin_object();
  w.end_object();
  w.end_array();
  w.end_object();
  w.end_object();
}

constexpr std::string_view kCompactSample =
    R"({"name":"Mochi","age":3,"offset":-2,"weights":[1.5,2.0],"empty_list":[],)"
    R"("empty_map":{},"nested":{"ok":true,"none":null,"list":[{"k":null},{}]}})";

// Each level indents by two more spaces, but an empty container stays closed on its own line, also
// inside a list.
constexpr std::string_view kPrettySample = R"({
  "name": "Mochi",
  "age": 3,
  "offset": -2,
  "weights": [
    1.5,
    2.0
  ],
  "empty_list": [],
  "empty_map": {},
  "nested": {
    "ok": true,
    "none": null,
    "list": [
      {
        "k": null
      },
      {}
    ]
  }
})";

TEST(JsonWriter, WritesCompactWithoutWhiteSpace) {
  std::string out;
  Writer w(out, Style::Compact);
  write_sample(w);
  EXPECT_EQ(out, kCompactSample);
}

TEST(JsonWriter, WritesPrettyWithTwoSpaceIndentAndNoFinalLineBreak) {
  std::string out;
  Writer w(out, Style::Pretty);
  write_sample(w);
  EXPECT_EQ(out, kPrettySample);
}

TEST(JsonWriter, WritesParsedValuesBackExactly) {
  auto parsed = parse(kPrettySample);
  ASSERT_TRUE(parsed.ok());
  for (Style style : {Style::Compact, Style::Pretty}) {
    std::string out;
    // Key order has to survive parsing as well, or neither literal would match.
    Writer(out, style).value(*parsed);
    EXPECT_EQ(out, style == Style::Compact ? kCompactSample : kPrettySample);
  }

  // Repeated keys and the integer kinds survive a round trip.
  const std::string_view text = R"({"a":-9223372036854775808,"a":18446744073709551615,"f":1e20})";
  // The two integers are the lowest signed and the highest unsigned 64-bit values. No single
  // 64-bit integer type holds both, and a detour through double would change their last digits.
  auto repeated = parse(text);
  ASSERT_TRUE(repeated.ok());
  std::string out;
  Writer(out, Style::Compact).value(*repeated);
  EXPECT_EQ(out, text);
}

TEST(JsonWriter, WritesTopLevelScalarsAndEmptyContainers) {
  struct Case {
    Value value;
    std::string_view text;
  };
  const Case cases[] = {
      {Value(Array{}), "[]"},
      {Value(Object{}), "{}"},
      {Value(std::int64_t{-7}), "-7"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value("x"), R"("x")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both styles must give the same text here, as there is nothing to indent.
    for (Style style : {Style::Compact, Style::Pretty}) {
      std::string out;
      Writer(out, style).value(c.value);
      EXPECT_EQ(out, c.text);
    }
  }
}

// Raw text is copied as it stands, so "[1,2]" stays on one line even in the pretty style. The
// writer still counts it as a value: the comma before the next element or key shows that.
TEST(JsonWriter, PlacesRawValuesLikeAnyOtherValue) {
  std::string compact;
  Writer c(compact, Style::Compact);
  c.begin_array();
  c.raw_value(R"({"a":1})");
  c.raw_value("2");
  c.end_array();
  EXPECT_EQ(compact, R"([{"a":1},2])");

  std::string pretty;
  Writer p(pretty, Style::Pretty);
  p.begin_object();
  p.key("raw");
  p.raw_value("[1,2]");
  p.key("next");
  p.optional_string(nullptr);
  p.end_object();
  EXPECT_EQ(pretty, "{\n  \"raw\": [1,2],\n  \"next\": null\n}");
}

TEST(JsonWriter, EscapesKeysLikeStrings) {
  std::string out;
  Writer w(out, Style::Compact);
  w.begin_object();
  w.key("a\"\n");
  w.string("v");
  w.end_object();
  EXPECT_EQ(out, R"({"a\"\n":"v"})");
}

} // namespace
} // namespace zorlan::core::json
