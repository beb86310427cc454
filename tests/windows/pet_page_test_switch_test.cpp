// The end-to-end tests' switch that makes the pet page hold back its first load: only a
// development build honours it, and only when it is set to exactly "1".

#include "windows/pet_page_test_switch.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zorlan::windows {
namespace {

TEST(PetPageTestSwitch, AddsTheFlagOnlyToADevBuildSwitchedOn) {
  struct Case {
    const char* channel;
    std::optional<std::string> value;
    const char* query;
  };
  const Case cases[] = {
      {"dev", "1", "pet&stall-first-load"},
      {"dev", std::nullopt, "pet"},
      {"dev", "", "pet"},
      {"dev", "0", "pet"},
      {"dev", "true", "pet"},
      {"prod", "1", "pet"},
      {"alpha", "1", "pet"},
      {"staging", "1", "pet"},
      {"review", "1", "pet"},
      {"", "1", "pet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + c.value.value_or("(unset)"));
    EXPECT_EQ(pet_page_query_with_test_switch("pet", c.channel, c.value), c.query);
  }
}

} // namespace
} // namespace zorlan::windows
