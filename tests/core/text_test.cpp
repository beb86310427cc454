#include "core/text.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::core {
namespace {

TEST(WhiteSpace, MatchesTheUnicodeWhiteSpacePropertyExactly) {
  const char32_t expected[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                               0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                               0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                               0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : expected) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  // Nothing else in the whole code space, including look-alikes such as U+200B, U+180E
  // (no longer White_Space) and U+FEFF.
  std::size_t count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    count += is_white_space(c) ? 1u : 0u;
  }
  EXPECT_EQ(count, std::size(expected));
}

TEST(TrimWhiteSpace, TrimsUnicodeWhiteSpaceButNeverInvalidBytes) {
  struct Case {
    std::string input;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xE3\x80\x80x\xC2\xA0", "x"},                             // U+3000, U+00A0
      {"\xE2\x80\xA8x\xE2\x80\xA9\xC2\x85", "x"},                 // U+2028, U+2029, U+0085
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"}, // U+200B is not White_Space
      {"", ""},
      {" \xE3\x80\x80 ", ""},
      {"\x85x", "\x85x"},         // a lone continuation byte is not U+0085
      {"x \x85", "x \x85"},       // nor at the end, which shields the space before it
      {"\xC0\xA0x", "\xC0\xA0x"}, // overlong space
      {" \xE3\x80", "\xE3\x80"},  // truncated U+3000
      {" \xFF x", "\xFF x"},
      {"\xC3\xA9", "\xC3\xA9"}, // multibyte content next to the edges stays whole
      {" \xF0\x9F\x90\xBE ", "\xF0\x9F\x90\xBE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim_white_space(c.input), c.trimmed);
  }
}

TEST(NormalizeOptionalString, TrimsAndTurnsBlankIntoAbsent) {
  EXPECT_EQ(normalize_optional_string(std::nullopt), std::nullopt);
  EXPECT_EQ(normalize_optional_string(std::string("")), std::nullopt);
  EXPECT_EQ(normalize_optional_string(std::string(" \xE3\x80\x80\t")), std::nullopt);
  EXPECT_EQ(normalize_optional_string(std::string("  Mochi \n")),
            std::optional<std::string>("Mochi"));
}

TEST(ValidateCacheComponent, AcceptsOnlyNonEmptyAsciiWordCharacters) {
  for (std::string_view ok : {"abc", "A-Z_09", "-", "_", "pet-123_ABC"}) {
    SCOPED_TRACE(ok);
    EXPECT_TRUE(validate_cache_component(ok, "pet id").ok());
  }
  struct Case {
    std::string value;
    std::string error;
  };
  const Case refused[] = {
      {"", "Invalid pet id: "},
      {"a.b", "Invalid pet id: a.b"},
      {"..", "Invalid pet id: .."},
      {"a/b", "Invalid pet id: a/b"},
      {"a\\b", "Invalid pet id: a\\b"},
      {"a b", "Invalid pet id: a b"},
      {"caf\xC3\xA9", "Invalid pet id: caf\xC3\xA9"},
      {std::string("a\0b", 3), std::string("Invalid pet id: a\0b", 19)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.value);
    const Status status = validate_cache_component(c.value, "pet id");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
  }
  EXPECT_EQ(validate_cache_component("x y", "account").error(), "Invalid account: x y");
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubsequenceOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xBE", "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xBE"},
      {"", ""},
      {"\xFF", r},
      {"a\xC3", "a" + r},     // truncated at the end
      {"\xE2\x82x", r + "x"}, // truncated, then ASCII
      {"\xF0\x9F\x98", r},    // three of four bytes: one replacement
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", r + "\xF0\x9F\x98\x80"},
      {"\x80\x80", r + r},                 // each stray continuation byte
      {"\xC0\xAF", r + r},                 // overlong: C0 never starts a sequence
      {"\xE0\x80\x80", r + r + r},         // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},         // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r}, // beyond U+10FFFF
      {"\xF5\x80", r + r},
      {"a\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", "a" + r + r + r + r + "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(utf8_lossy(c.input), c.output);
    // Exactly the texts that come back unchanged are well formed.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.output);
  }
}

TEST(AsciiLowercase, LowersOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lowercase("AbC-XYZ_09 @[`{"), "abc-xyz_09 @[`{");
  EXPECT_EQ(ascii_lowercase("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9"); // "ÉTé": É untouched
}

} // namespace
} // namespace zorlan::core
