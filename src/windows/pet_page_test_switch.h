#pragma once

// A switch for the end-to-end tests: a development build started with
// ZORLAN_E2E_STALL_FIRST_PET_PAGE=1 loads its pet page with a flag that makes the page hold back,
// as a page that never comes up would, so that the main window's bootstrap recovery can be seen
// bringing it back. The page drops the flag from its address, so its reload comes up. Builds of
// any other channel ignore the switch.

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::windows {

inline constexpr const char* kStallFirstPetPageVariable = "ZORLAN_E2E_STALL_FIRST_PET_PAGE";
inline constexpr std::string_view kStallFirstLoadFlag = "stall-first-load";

// `query`, followed by the stall flag when `switch_value` is "1" in a "dev" build.
std::string pet_page_query_with_test_switch(std::string_view query, std::string_view build_channel,
                                            const std::optional<std::string>& switch_value);

// The same for this build and the process environment; says so in the log when the switch
// applies.
std::string pet_page_query_for_this_build(std::string_view query);

} // namespace zorlan::windows
