#include "core/base64.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zorlan::core {
namespace {

TEST(DecodeBase64, DecodesPaddedStandardText) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},        {"Zg==", "f"},          {"Zm8=", "fo"},
      {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"}, {"+/8A", std::string("\xfb\xff\x00", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_base64(c.text), std::optional<std::string>(c.bytes)) << c.text;
  }
}

TEST(DecodeBase64, RefusesAnythingElse) {
  for (const char* text : {
           "Zg",       // unpadded
           "Zg=",      // short
           "Z===",     // three pads
           "Zg==Zg==", // pad in the middle
           "Zm9v\n",   // line break
           "Zm 9",     // space
           "-_8A",     // URL-safe alphabet
           "Zh==",     // unused bits set: not the one encoding of "f"
           "Zm9=",     // likewise for two bytes
       }) {
    EXPECT_EQ(decode_base64(text), std::nullopt) << text;
  }
}

} // namespace
} // namespace zorlan::core
