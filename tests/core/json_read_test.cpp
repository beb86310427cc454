/*
 * Checks the layer that turns parsed JSON into C++ values, with the exact error texts it gives.
 * Readers for single values, such as read_u32, return plain values and abandon the read on a
 * mismatch; read_value turns that into a message, and read_document parses a text first and adds
 * line and column to the error. The record tests send text through read_document, read_sample and
 * read_record, which calls back once for each field it finds.
 */
#include "core/json_read.h"

#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace zorlan::core::json {
namespace {

// The error a reader gives for `v`, or "" when it reads.
std::string read_error(const Value& v, const std::function<void(const Value&)>& reader) {
  // The int is a placeholder: read_value needs some result type, and dropping the reader's own
  // result lets this helper serve readers of any type.
  auto result = read_value<int>(v, [&](const Value& value) {
    reader(value);
    return 0;
  });
  return result ? std::string() : result.error();
}

TEST(JsonDescribe, NamesEachKindForTypeErrors) {
  struct Case {
    Value value;
    std::string_view text;
  };
  // Scalars are shown with their value, while arrays and objects are named only by kind, so an
  // error text does not grow with their content. A float keeps its ".0" to stay distinct from an
  // integer, and strings are quoted and escaped.
  const Case cases[] = {
      {Value(nullptr), "null"},
      {Value(true), "boolean `true`"},
      {Value(std::int64_t{-5}), "integer `-5`"},
      {Value(std::uint64_t{18446744073709551615ULL}), "integer `18446744073709551615`"},
      {Value(1.0), "floating point `1.0`"},
      {Value("a\"b"), R"(string "a\"b")"},
      {Value(Array{}), "sequence"},
      {Value(Object{}), "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.value), c.text);
  }
}

TEST(JsonRead, ReadsIntegersOnlyWithinTheirRange) {
  constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
  constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();
  constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    Value value;
    std::function<std::int64_t(const Value&)> reader;
    std::int64_t expected; // compared only when `error` is empty
    std::string error;
  };
  // Results are widened to int64_t so that one table column holds them all; the largest u32,
  // 4294967295, fits.
  const auto u32 = [](const Value& v) { return std::int64_t{read_u32(v)}; };
  const auto i32 = [](const Value& v) { return std::int64_t{read_i32(v)}; };
  // The largest u64 does not fit in int64_t, so just its low byte is compared: all 64 bits set
  // give 0xFF.
  const auto u64_low = [](const Value& v) { return static_cast<std::int64_t>(read_u64(v) & 0xFF); };
  // An integer outside the range is an "invalid value", any other kind an "invalid type". No
  // conversion is attempted: 1.0 and "5" are refused as u32 although both could stand for whole
  // numbers. The limits are tried on both sides, for example 2147483647 and 2147483648 for i32.
  const Case cases[] = {
      {Value(std::uint64_t{4294967295}), u32, 4294967295, ""},
      {Value(std::uint64_t{4294967296}), u32, 0,
       "invalid value: integer `4294967296`, expected u32"},
      {Value(std::int64_t{-1}), u32, 0, "invalid value: integer `-1`, expected u32"},
      // Values built in code may carry a non-negative Int.
      {Value(std::int64_t{7}), u32, 7, ""},
      {Value(std::int64_t{4294967296}), u32, 0,
       "invalid value: integer `4294967296`, expected u32"},
      {Value(1.0), u32, 0, "invalid type: floating point `1.0`, expected u32"},
      {Value("5"), u32, 0, R"(invalid type: string "5", expected u32)"},
      {Value(std::int64_t{i32_min}), i32, i32_min, ""},
      {Value(std::int64_t{i32_min} - 1), i32, 0,
       "invalid value: integer `-2147483649`, expected i32"},
      {Value(std::uint64_t{i32_max}), i32, i32_max, ""},
      {Value(std::uint64_t{i32_max} + 1), i32, 0,
       "invalid value: integer `2147483648`, expected i32"},
      {Value(nullptr), i32, 0, "invalid type: null, expected i32"},
      {Value(u64_max), u64_low, 0xFF, ""},
      {Value(std::int64_t{-1}), u64_low, 0, "invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.value) + " / " + c.error);
    std::int64_t got = 0;
    // The reader stores its result through the captured reference; when it fails, got keeps its 0
    // and is not compared.
    EXPECT_EQ(read_error(c.value, [&](const Value& v) { got = c.reader(v); }), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(JsonRead, ReadsAnyNumberAsF64) {
  EXPECT_EQ(read_f64(Value(std::int64_t{-3})), -3.0);
  // 2^53 is a power of two and so exact as a double, which is why plain equality works.
  EXPECT_EQ(read_f64(Value(std::uint64_t{1} << 53)), 9007199254740992.0);
  EXPECT_EQ(read_f64(Value(0.5)), 0.5);
  EXPECT_EQ(read_error(Value("1"), [](const Value& v) { read_f64(v); }),
            R"(invalid type: string "1", expected f64)");
}

TEST(JsonRead, ReadsStringsBooleansAndOptionals) {
  EXPECT_EQ(read_string(Value("x")), "x");
  EXPECT_EQ(read_error(Value(std::uint64_t{1}), [](const Value& v) { read_string(v); }),
            "invalid type: integer `1`, expected a string");
  EXPECT_TRUE(read_bool(Value(true)));
  EXPECT_EQ(read_error(Value("true"), [](const Value& v) { read_bool(v); }),
            R"(invalid type: string "true", expected a boolean)");

  // Null means absent, while "" is a present but empty string; the two must not be merged. Any
  // other kind is still an error, worded as by the plain reader.
  EXPECT_EQ(read_optional_string(Value(nullptr)), std::nullopt);
  EXPECT_EQ(read_optional_string(Value("")), std::optional<std::string>(""));
  EXPECT_EQ(read_optional_i32(Value(nullptr)), std::nullopt);
  EXPECT_EQ(read_optional_i32(Value(std::int64_t{-4})), std::optional<std::int32_t>(-4));
  EXPECT_EQ(read_error(Value(true), [](const Value& v) { read_optional_i32(v); }),
            "invalid type: boolean `true`, expected i32");
}

TEST(JsonRead, ReadsListsAndStopsAtTheFirstBadItem) {
  EXPECT_EQ(read_string_list(Value(Array{Value("a"), Value("b")})),
            (std::vector<std::string>{"a", "b"}));
  // The message is the one for the item itself, with no index. A single string is not accepted as
  // a list of one, as the next check shows.
  EXPECT_EQ(read_error(Value(Array{Value("a"), Value(nullptr)}),
                       [](const Value& v) { read_string_list(v); }),
            "invalid type: null, expected a string");
  EXPECT_EQ(read_error(Value("a"), [](const Value& v) { read_string_list(v); }),
            R"(invalid type: string "a", expected a sequence)");
}

// A record as the pet files have them: three fields, one with a second name.
struct Sample {
  // The defaults differ from what an empty or zeroed value would be, so the tests can tell an
  // absent field from one that was overwritten.
  std::string name = "unnamed";
  std::uint32_t count = 7;
  bool flag = false;
};

// The order is significant: a field's position here is the index passed to the callback and also
// its place in the array form.
constexpr std::array<std::string_view, 3> kSampleFields = {"name", "count", "flag"};
// Sends the key "label" to index 0, the field "name".
constexpr std::array<FieldAlias, 1> kSampleAliases = {FieldAlias{"label", 0}};

Sample read_sample(const Value& v) {
  Sample s;
  read_record(
      v, "Sample", kSampleFields,
      [&](std::size_t field, const Value& value) {
        // The case numbers must follow kSampleFields; reordering the names without changing them
        // would store values in the wrong members.
        switch (field) {
        case 0:
          s.name = read_string(value);
          break;
        case 1:
          s.count = read_u32(value);
          break;
        case 2:
          s.flag = read_bool(value);
          break;
        default:
          // Reached only if read_record passes an index beyond the three names; unknown keys must
          // be skipped before the callback.
          ADD_FAILURE() << "unknown field " << field;
        }
      },
      kSampleAliases);
  return s;
}

Result<Sample, Error> read_sample_text(std::string_view text) {
  return read_document<Sample>(text, read_sample);
}

TEST(JsonRecord, ReadsTheObjectFormSkippingUnknownKeys) {
  // The keys come in another order than the fields, and the "name" nested inside "extra" has the
  // wrong type, so looking into a skipped value would make the read fail.
  auto full = read_sample_text(
      R"({"extra": {"deep": [1, {"name": 5}]}, "flag": true, "name": "Rex", "count": 2})");
  ASSERT_TRUE(full.ok()) << full.error().to_string();
  EXPECT_EQ(full->name, "Rex");
  EXPECT_EQ(full->count, 2u);
  EXPECT_TRUE(full->flag);

  // "Name" is an unknown key, so its number is skipped without a type check.
  auto partial = read_sample_text(R"({"label": "Tom", "Name": 1})");
  ASSERT_TRUE(partial.ok()) << partial.error().to_string();
  EXPECT_EQ(partial->name, "Tom"); // through the alias; keys match case-sensitively
  EXPECT_EQ(partial->count, 7u);
  EXPECT_FALSE(partial->flag);
}

TEST(JsonRecord, ReadsTheArrayFormPositionally) {
  auto full = read_sample_text(R"(["Rex", 2, true])");
  ASSERT_TRUE(full.ok()) << full.error().to_string();
  EXPECT_EQ(full->name, "Rex");
  EXPECT_EQ(full->count, 2u);
  EXPECT_TRUE(full->flag);

  // An array may be shorter than the record, and the remaining fields keep their defaults. One
  // that is too long is refused in the next test.
  auto shorter = read_sample_text(R"(["Rex"])");
  ASSERT_TRUE(shorter.ok()) << shorter.error().to_string();
  EXPECT_EQ(shorter->name, "Rex");
  EXPECT_EQ(shorter->count, 7u);
}

TEST(JsonRecord, RefusesMalformedRecordsWithTheirPosition) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // Positions lie just after the token concerned. In the first case the repeated key fills columns
  // 27 to 32, which gives 33, and the lone 5 gives column 2. A wrong value is reported at the
  // value, a duplicate at its key. The last case is a syntax error from the parser and points at
  // the offending byte itself, the brace in column 12.
  const Case cases[] = {
      {R"({"name": "a", "count": 1, "name": "b"})", "duplicate field `name` at line 1 column 33"},
      // An alias is the same field, reported under its own name.
      {R"({"name": "a",)"
       "\n"
       R"( "label": "b"})",
       "duplicate field `name` at line 2 column 9"},
      // Duplicates are refused even when the first value was fine and the second is not.
      {R"({"flag": true, "flag": 3})", "duplicate field `flag` at line 1 column 22"},
      {R"(["a", 1, false, null])",
       "invalid length 4, expected struct Sample with 3 elements at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected struct Sample at line 1 column 2"},
      {R"("x")", R"(invalid type: string "x", expected struct Sample at line 1 column 4)"},
      {"{\n  \"name\": \"a\",\n  \"count\": -1\n}",
       "invalid value: integer `-1`, expected u32 at line 3 column 14"},
      {"[\"a\",\n 4294967296\n]",
       "invalid value: integer `4294967296`, expected u32 at line 2 column 12"},
      {R"({"count": "3"})", R"(invalid type: string "3", expected u32 at line 1 column 14)"},
      {R"({"name": 1,})", "syntax error while parsing object key - unexpected '}'; expected "
                          "string literal at line 1 column 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = read_sample_text(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().to_string(), c.error);
  }
}

TEST(JsonRecord, ReadValueGivesTheMessageWithoutPosition) {
  auto parsed = parse(R"({"count": true})");
  ASSERT_TRUE(parsed.ok());
  // read_value sees only the Value and not the text it came from, so it cannot work out a line and
  // column.
  auto result = read_value<Sample>(*parsed, read_sample);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "invalid type: boolean `true`, expected u32");

  auto built =
      read_value<Sample>(Value(Object{Member{"count", Value(std::uint64_t{9})}}), read_sample);
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built->count, 9u);
}

TEST(JsonRecord, ValuesBuiltInCodeFailWithoutPosition) {
  auto result = read_document<Sample>(
      "{}", [](const Value&) -> Sample { fail(Value("x"), "custom failure"); });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().line, 0u);
  EXPECT_EQ(result.error().to_string(), "custom failure");
}

} // namespace
} // namespace zorlan::core::json
