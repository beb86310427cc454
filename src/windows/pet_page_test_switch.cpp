/*
 * Appends the stall flag to the pet page's query for development builds that ask for it; the
 * decision is a function of its arguments, and a wrapper supplies the build channel and the
 * environment variable.
 */
#include "windows/pet_page_test_switch.h"

#include "core/log.h"

#include <cstdlib>

namespace zorlan::windows {

std::string pet_page_query_with_test_switch(std::string_view query, std::string_view build_channel,
                                            const std::optional<std::string>& switch_value) {
  std::string out(query);
  // An unset switch compares unequal to "1", as does any other text.
  if (build_channel == "dev" && switch_value == "1") {
    out += '&';
    out += kStallFirstLoadFlag;
  }
  return out;
}

std::string pet_page_query_for_this_build(std::string_view query) {
  std::optional<std::string> value;
  if (const char* set = std::getenv(kStallFirstPetPageVariable); set != nullptr) {
    value = set;
  }
  std::string out = pet_page_query_with_test_switch(query, ZORLAN_BUILD_CHANNEL, value);
  // The query changes only when the flag was appended, so a difference shows that the switch
  // applied.
  if (out != query) {
    core::log_line("pet-window", "test switch: the pet page holds back its first load");
  }
  return out;
}

} // namespace zorlan::windows
