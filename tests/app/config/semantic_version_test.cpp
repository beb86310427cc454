/*
 * Checks parse_semantic_version() on text it must accept, comparing the whole result, and on text
 * it must refuse, comparing how the error begins.
 */
#include "app/config/semantic_version.h"

#include <gtest/gtest.h>

namespace zorlan::app::config {
namespace {

TEST(SemanticVersion, ParsesReleaseAndPreReleaseForms) {
  struct Case {
    const char* text;
    SemanticVersion expected;
  };
  // Only the first hyphen separates the pre-release, so "rc-1" keeps its own. Build parts may have
  // leading zeros, as in "007", but the numeric pre-release part "01" is refused below. The
  // largest 64-bit number parses; one more is refused.
  const Case cases[] = {
      {"3.1.1", {3, 1, 1, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.300", {10, 20, 300, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0+build.007", {1, 0, 0, "", "build.007"}},
      {"1.0.0-rc-1+exp.sha.5114f85", {1, 0, 0, "rc-1", "exp.sha.5114f85"}},
      {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, "", ""}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_semantic_version(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(SemanticVersion, RefusesMalformedTextNamingIt) {
  const char* const cases[] = {
      "",          "3.1",       "3.1.1.1", "03.1.1",   "3.01.1",
      "3.1.01",    "v3.1.1",    " 3.1.1",  "3.1.1 ",   "3..1",
      "3.1.-1",    "3.1.1-",    "3.1.1+",  "3.1.1-01", "3.1.1-a..b",
      "3.1.1-a_b", "3.1.1+a+b", "-1.0.0",  "a.b.c",    "18446744073709551616.0.0",
  };
  for (const char* text : cases) {
    auto parsed = parse_semantic_version(text);
    ASSERT_FALSE(parsed.ok()) << text;
    // The reason after the colon is not compared, so its wording can change freely.
    EXPECT_TRUE(parsed.error().starts_with(std::string("invalid version \"") + text + "\": "))
        << parsed.error();
  }
}

} // namespace
} // namespace zorlan::app::config
