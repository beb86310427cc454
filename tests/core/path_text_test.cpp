/*
 * Checks that text becomes a path byte for byte, even when empty or not UTF-8, unless it holds a
 * NUL.
 */
#include "core/path_text.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::core {
namespace {

using namespace std::string_literals;

TEST(PathFromText, RefusesANulAnywhere) {
  // The s suffix keeps each literal whole; as a C string it would end at its first NUL.
  for (const std::string& text :
       {"/etc/passwd\0.png"s, "\0/etc/passwd"s, "/etc/passwd\0"s, "\0"s, "a\0b\0c.mp4"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(path_from_text(text).has_value());
  }
}

TEST(PathFromText, KeepsEveryOtherTextAsItIs) {
  for (const std::string& text : {"/home/me/photo.png"s, ""s, "relative/x.jpg"s, " spaced "s,
                                  "/a\nb.png"s, "/\xff\xfe.png"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto path = path_from_text(text);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->native(), text);
  }
}

} // namespace
} // namespace zorlan::core
