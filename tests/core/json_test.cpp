/*
 * Checks the JSON parser: which texts it accepts, which Values it builds and which message and
 * position it gives for a refusal. Values keep more than their content, namely the kind of number,
 * the member order with repeats, and byte offsets into the text. position_of turns such an offset
 * into the line and column that an Error carries.
 */
#include "core/json.h"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace zorlan::core::json {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure a
// default Value is returned, so the test goes on without touching a missing result. The message,
// with its call to error(), is evaluated only when the check fails.
Value parse_ok(std::string_view text) {
  auto parsed = parse(text);
  EXPECT_TRUE(parsed.ok()) << "text: " << text << "\nerror: " << parsed.error().to_string();
  return parsed ? std::move(parsed).value() : Value();
}

// The counterpart for refusals: if the text does parse, an empty Error comes back and the caller's
// own comparisons fail as well.
Error parse_error(std::string_view text) {
  auto parsed = parse(text);
  EXPECT_FALSE(parsed.ok()) << "text unexpectedly parsed: " << text;
  return parsed ? Error{} : parsed.error();
}

struct ScalarCase {
  std::string text;
  Value expected;
};

TEST(JsonParse, KeepsIntegersApartFromFloats) {
  const ScalarCase cases[] = {
      {"0", Value(std::uint64_t{0})},
      {"42", Value(std::uint64_t{42})},
      {"-1", Value(std::int64_t{-1})},
      {"18446744073709551615", Value(std::numeric_limits<std::uint64_t>::max())},
      {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
      // Integers beyond 64 bits still read, as the nearest float.
      {"18446744073709551616", Value(18446744073709551616.0)},
      {"-9223372036854775809", Value(-9223372036854775809.0)},
      {"1.0", Value(1.0)},
      {"1e2", Value(100.0)},
      {"1E-2", Value(0.01)},
      {"-0.5", Value(-0.5)},
      {"true", Value(true)},
      {"false", Value(false)},
      {"null", Value(nullptr)},
      {R"("\u00e9\ud83d\ude00\n\/")", Value("\xC3\xA9\xF0\x9F\x98\x80\n/")},
      {" \t\r\n 7 \n", Value(std::uint64_t{7})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Value v = parse_ok(c.text);
    // Compared separately so that the right number held as the wrong kind, such as 1 for 1.0,
    // fails whatever operator== makes of it.
    EXPECT_EQ(v.kind(), c.expected.kind());
    EXPECT_EQ(v, c.expected);
  }
}

// Repeated members must survive parsing, because a record reader working on the Value could not
// refuse a duplicate key otherwise.
TEST(JsonParse, KeepsMembersInDocumentOrderWithRepeats) {
  const Value v = parse_ok(R"({"b": 1, "a": {"x": []}, "b": 3})");
  ASSERT_TRUE(v.is_object());
  const Object& members = v.as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[0].value, Value(std::uint64_t{1}));
  EXPECT_EQ(members[1].value, Value(Object{Member{"x", Value(Array{})}}));
  // find() answers the last of repeated members.
  ASSERT_NE(v.find("b"), nullptr);
  EXPECT_EQ(*v.find("b"), Value(std::uint64_t{3}));
  EXPECT_EQ(v.find("missing"), nullptr);
}

TEST(JsonParse, RecordsOffsetsJustAfterEachValuesFirstToken) {
  // Counted from 0, "[" is byte 0 and ends at offset 1, the 1 ends at 2, "x" at 7 and true at 13.
  // For an array or object the first token is the opening bracket alone, so the object has 16 and
  // not the offset of its end.
  const std::string_view text = R"([1, "x", true, {"k": 25}])";
  const Value v = parse_ok(text);
  ASSERT_TRUE(v.is_array());
  const Array& items = v.as_array();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(v.offset(), 1u);
  EXPECT_EQ(items[0].offset(), 2u); // not past the "," the lexer peeked at
  EXPECT_EQ(items[1].offset(), 7u);
  EXPECT_EQ(items[2].offset(), 13u);
  EXPECT_EQ(items[3].offset(), 16u);
  EXPECT_EQ(items[3].as_object()[0].key_offset, 19u);
  EXPECT_EQ(items[3].as_object()[0].value.offset(), 23u);

  EXPECT_EQ(parse_ok("7").offset(), 1u);
  // A Value built in code belongs to no text and gets a marker instead of an offset.
  EXPECT_EQ(Value(1.0).offset(), kNoOffset);
}

// Wraps a 0 in the given number of brackets: nested(2, "[", "]") is "[[0]]".
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text += open;
  }
  text += "0";
  for (std::size_t i = 0; i < depth; ++i) {
    text += close;
  }
  return text;
}

TEST(JsonParse, AcceptsNestingUpToTheLimitAndRefusesDeeper) {
  EXPECT_TRUE(parse(nested(kMaxDepth, "[", "]")).ok());
  EXPECT_TRUE(parse(nested(kMaxDepth, R"({"k":)", "}")).ok());

  const Error arrays = parse_error(nested(kMaxDepth + 1, "[", "]"));
  EXPECT_EQ(arrays.message, "recursion limit exceeded");
  EXPECT_EQ(arrays.line, 1u);
  // The bracket that goes too deep stands in column kMaxDepth + 1, and the error is placed just
  // after it.
  EXPECT_EQ(arrays.column, kMaxDepth + 2);

  const Error objects = parse_error(nested(kMaxDepth + 1, R"({"k":)", "}"));
  EXPECT_EQ(objects.message, "recursion limit exceeded");
  // Far deeper input must fail the same way, not exhaust the stack.
  EXPECT_EQ(parse_error(nested(100000, "[", "]")).message, "recursion limit exceeded");
}

TEST(JsonParse, RefusesInvalidUtf8) {
  const std::string cases[] = {
      "\"\xC3\x28\"",         // lead byte without its continuation
      "\"\xC0\xAF\"",         // overlong "/"
      "\"\xED\xA0\x80\"",     // UTF-16 surrogate encoded directly
      "\"\xF4\x90\x80\x80\"", // beyond U+10FFFF
      "\"\x80\"",             // lone continuation byte
      "\"\xFF\"",
      "[\"ok\", \xFF]", // outside any string
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse(text).ok());
  }
  // Well-formed three-byte and four-byte sequences must still pass unchanged.
  EXPECT_EQ(parse_ok("\"\xE2\x82\xAC\xF0\x9F\x90\xBE\""), Value("\xE2\x82\xAC\xF0\x9F\x90\xBE"));
}

TEST(JsonParse, RefusesWhatRfc8259DoesNotAllow) {
  // A doubled backslash leaves the escape for the JSON parser to judge, while "\t" puts a real tab
  // into the string, which JSON forbids unescaped. The two 1e400 cases are well formed but too
  // large for a double; they are refused, unlike long integers, which fall back to the nearest
  // float.
  const std::string cases[] = {"",
                               "   ",
                               "[1,]",
                               "{\"a\":1,}",
                               "01",
                               "+1",
                               "1.",
                               ".5",
                               "NaN",
                               "Infinity",
                               "'x'",
                               "{a:1}",
                               "[1] // c",
                               "/* c */ 1",
                               "\"a\tb\"",
                               "\"\\ud800\"",
                               "\"\\x41\"",
                               "nul",
                               "[1 2]",
                               "{\"a\" 1}",
                               "[1, 2] junk",
                               "1 2",
                               "{\"a\":1}}",
                               "\"unterminated",
                               "1e400",
                               "-1e400",
                               "[",
                               "{\"a\":1,\"b\"}"};
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse(text).ok());
  }
}

struct ErrorCase {
  std::string text;
  // Only a part of the message, so the rest of the wording may change without breaking the test.
  std::string message_part;
  std::size_t line;
  std::size_t column;
};

TEST(JsonParse, ReportsErrorsAtTheOffendingByte) {
  const ErrorCase cases[] = {
      {"[1,]", "unexpected ']'", 1, 4},
      {"1 2", "trailing characters", 1, 3},
      {"[1]\n\n  x", "trailing characters", 3, 3},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "unexpected number literal", 3, 7},
      {"", "unexpected end of input", 1, 1},
      {"\"a\xFF\"", "ill-formed UTF-8", 1, 3},
      {"[1e400]", "number overflow", 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Error error = parse_error(c.text);
    EXPECT_THAT(error.message, HasSubstr(c.message_part));
    // The position is given once, by Error, not repeated inside the message.
    EXPECT_THAT(error.message, Not(HasSubstr("line")));
    EXPECT_THAT(error.message, Not(HasSubstr("json.exception")));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
  }
}

TEST(JsonError, ToStringAddsThePositionOnlyWhenThereIsOne) {
  EXPECT_EQ((Error{"bad", 2, 5}).to_string(), "bad at line 2 column 5");
  EXPECT_EQ((Error{"bad", 0, 0}).to_string(), "bad");
}

TEST(JsonPosition, CountsLinesAndByteColumns) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    std::size_t line;
    std::size_t column;
  };
  const Case cases[] = {
      {"", 0, 1, 1},       {"ab\ncd", 2, 1, 3},    {"ab\ncd", 3, 2, 1},
      {"ab\ncd", 4, 2, 2}, {"\xC3\xA9x", 2, 1, 3}, // columns count bytes, not characters
      {"ab", 10, 1, 3},                            // offsets past the end stop at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " @" << c.offset);
    const Position p = position_of(c.text, c.offset);
    EXPECT_EQ(p.line, c.line);
    EXPECT_EQ(p.column, c.column);
  }
}

} // namespace
} // namespace zorlan::core::json
