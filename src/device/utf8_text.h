#pragma once

// The few UTF-8 operations the file tools need, on bytes as they come from disk.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorlan::device::utf8 {

struct Check {
  std::size_t valid_up_to = 0; // bytes before the first fault, or the whole length
  bool ok = true;
  bool cut_at_end = false; // the only fault is a sequence that the end cut short
};
Check check(std::string_view bytes);

// Invalid sequences replaced by U+FFFD, one per maximal invalid subpart.
std::string lossy(std::string_view bytes);
// Unicode lower case of valid UTF-8 text, character by character.
std::string lower(std::string_view text);
// The first `count` characters of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count);

// Appends one Unicode scalar value in UTF-8.
void append(std::string& out, char32_t c);

} // namespace zorlan::device::utf8
