/*
 * Pins how raw crash text is cleaned into one short value and how single JSON fields are found by
 * scanning text rather than by parsing a whole document. The scanning helpers must therefore work
 * on a complete object, on one line of a pretty-printed object and on a line cut off half way. No
 * state is shared: each check passes a literal to a helper and compares the value, the byte offset
 * or the empty optional that comes back.
 */
#include "diagnostics/crash_text.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zorlan::diagnostics {
namespace {

using Text = std::optional<std::string>;

TEST(SanitizeValue, RefusesPathsCollapsesWhiteSpaceAndCutsByCodePoint) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    Text expected;
  };
  // A slash or backslash refuses the whole value instead of being stripped, and text that is empty
  // once trimmed is refused as well. The limit counts code points: three é take six bytes, and a
  // limit of 2 keeps two of them, which is four bytes.
  const Case cases[] = {
      {"tabs and double spaces", "\tEXC_BAD_ACCESS  \t (SIGSEGV)\t", 180,
       "EXC_BAD_ACCESS (SIGSEGV)"},
      {"Unicode white space", "a\u00A0\u2003b\u3000", 180, "a b"},
      {"a slash", "libsystem/kernel", 180, std::nullopt},
      {"a backslash", "C:\\x", 180, std::nullopt},
      {"a web address", "see https://example.invalid", 180, std::nullopt},
      {"white space only", " \t\u2028 ", 180, std::nullopt},
      {"empty", "", 180, std::nullopt},
      {"200 characters to 180", std::string(200, 'f'), 180, std::string(180, 'f')},
      {"code points, not bytes", "\u00E9\u00E9\u00E9", 2, "\u00E9\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_value(c.text, c.limit), c.expected);
  }
}

TEST(JsonLookups, FindKeysInWholeAndPartialLines) {
  // A whole object, a pretty-printed member line, text around it, and a cut-off line.
  EXPECT_EQ(json_string_field(R"({"app_name":"Corvelle","x":1})", "app_name"), "Corvelle");
  EXPECT_EQ(json_string_field(R"("type" : "EXC_CRASH",)", "type"), "EXC_CRASH");
  EXPECT_EQ(json_string_field(R"(junk "procName": "Corvelle", "cut": "unterminat)", "procName"),
            "Corvelle");
  // The first "type" holds a number, so the search moves on, even past the closing brace, to the
  // next one that holds a string.
  EXPECT_EQ(json_string_field(R"({"type":1,"x":"y"} "type":"late")", "type"), "late");
  // The key's text as a value is not the key.
  EXPECT_EQ(json_string_field(R"("a":"type","type":"EXC")", "type"), "EXC");
  // An escaped quote does not end the value; a bad escape ends the search.
  EXPECT_EQ(json_string_field_fragment(R"(x "symbol":"a\"b" y)", "symbol"), "a\"b");
  // The valid "ok" further on is not used: \q stops the search instead of sending it to the next
  // match.
  EXPECT_EQ(json_string_field_fragment(R"(x "symbol":"a\qb" "symbol":"ok")", "symbol"),
            std::nullopt);
  // The offset is that of the value's first byte: the key fills 0 to 2, the colon is at 4, two
  // spaces follow, and the 1 is at 7.
  EXPECT_EQ(json_field_value_start(R"("k" :  1)", "k", 0), 7u);
  EXPECT_EQ(json_field_value_start(R"("k")", "k", 0), std::nullopt);
  EXPECT_EQ(json_field_value_start("\xC3\xA9\"k\":1", "k", 1), std::nullopt); // inside é
}

TEST(JsonLookups, NestedFieldsComeFromTheNamedObjectOnly) {
  EXPECT_EQ(
      json_nested_string_field(R"({"exception":{"type":"EXC_BAD_ACCESS"}})", "exception", "type"),
      "EXC_BAD_ACCESS");
  // The inner object is never closed, yet a field that is complete before the cut is still found.
  EXPECT_EQ(
      json_nested_string_field(R"("exception" : {"signal":"SIGSEGV", "cut)", "exception", "signal"),
      "SIGSEGV");
  // The value of "exception" is a string here, so the "type" beside it must not be taken for a
  // nested one.
  EXPECT_EQ(json_nested_string_field(R"("exception":"x", "type":"y")", "exception", "type"),
            std::nullopt);
}

TEST(JsonLookups, TriggeredEndsOnlyAtAWholeLiteral) {
  // The result is the offset just past the literal: the key starts at 1, the colon is at 12, and
  // true fills 13 to 16, which gives 17.
  EXPECT_EQ(json_bool_field_end(R"({"triggered":true,"id":1})", true), 17u);
  EXPECT_EQ(json_bool_field_end(R"("triggered": true)", true), 17u);
  // A literal that runs on into more letters does not count, while a comma, a bracket, a brace or
  // the end of the text may follow it.
  EXPECT_EQ(json_bool_field_end(R"("triggered":truest)", true), std::nullopt);
  // The false does not match the wanted value, so the scan goes on to the second key, whose true
  // fills 31 to 34.
  EXPECT_EQ(json_bool_field_end(R"("triggered":false] "triggered":true})", true), 35u);
  EXPECT_EQ(json_bool_field_end(R"("triggered":false])", false), 17u);
}

} // namespace
} // namespace zorlan::diagnostics
