#pragma once

// UTF-8 on bytes as they come from disk, pipes and peers: checking and repairing them, and
// walking text already known to be valid (a character starts at every byte that does not
// continue a sequence; the lead byte tells the sequence's length).

#include <cstddef>
#include <string>
#include <string_view>

namespace zorlan::core::utf8 {

struct Check {
  std::size_t valid_up_to = 0; // bytes before the first fault, or the whole length
  bool ok = true;
  bool cut_at_end = false; // the only fault is a sequence that the end cut short
};
Check check(std::string_view bytes);

// Invalid sequences replaced by U+FFFD, one per maximal invalid subpart.
std::string lossy(std::string_view bytes);

// True for a byte that continues a sequence (10xxxxxx) rather than starting a character.
constexpr bool continues(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the sequence a valid lead byte starts: 1 (ASCII), 2, 3 or 4.
constexpr std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The character at byte `at` of valid UTF-8 text and the length of its sequence. A sequence the
// end cuts short is decoded from the bytes that are there.
struct Scalar {
  char32_t value = 0;
  std::size_t length = 1;
};
Scalar scalar_at(std::string_view text, std::size_t at);

// The number of characters in valid UTF-8 text.
std::size_t char_count(std::string_view text);
// The first `count` characters of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count);
// Unicode lower case of valid UTF-8 text, character by character.
std::string lower(std::string_view text);

// Appends one Unicode scalar value in UTF-8.
void append(std::string& out, char32_t c);

} // namespace zorlan::core::utf8
