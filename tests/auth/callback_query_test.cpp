/*
 * Pins how a callback's query is split into pairs, percent-decoded and looked up, malformed input
 * included.
 */
#include "auth/callback_query.h"

#include <gtest/gtest.h>

namespace zorlan::auth {
namespace {

// An incomplete or non-hex escape stays as written, while escapes that decode to invalid UTF-8
// become one U+FFFD.
TEST(SignInQuery, PercentDecodingKeepsWhatIsNotAnEscape) {
  const std::pair<std::string, std::string> cases[] = {
      {"%41", "A"},
      {"a+b", "a b"},
      {"%2B", "+"},
      {"%4", "%4"},
      {"%", "%"},
      {"%G1", "%G1"},
      {"%e3%81%82", "\u3042"},
      {"%E3%81", "\uFFFD"},   // a cut multi-byte character
      {"%\u3042", "%\u3042"}, // '%' followed by a multi-byte character
      {"%ff", "\uFFFD"},      // not UTF-8
      {"100%25+sure", "100% sure"},
  };
  for (const auto& [input, decoded] : cases) {
    EXPECT_EQ(decode_query_component(input), decoded) << input;
  }
}

TEST(SignInQuery, PairsComeInOrderAndTheFirstOfAKeyWins) {
  // The empty piece between two ampersands yields no pair, but an empty key with a value does.
  const QueryPairs pairs =
      parse_query_from_path("/cb?state=one&&flag&state=two&x%3Dy=a%26b&=empty-key&code=");
  const QueryPairs expected{{"state", "one"}, {"flag", ""},      {"state", "two"},
                            {"x=y", "a&b"},   {"", "empty-key"}, {"code", ""}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(query_value(pairs, "state"), "one");
  // Keys match by exact case, and an absent key reads the same as an empty value.
  EXPECT_EQ(query_value(pairs, "STATE"), "");
  EXPECT_EQ(query_value(pairs, "missing"), "");
  EXPECT_TRUE(parse_query_from_path("/cb").empty());
  EXPECT_TRUE(parse_query_from_path("/cb?").empty());
}

} // namespace
} // namespace zorlan::auth
