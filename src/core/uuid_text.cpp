/*
 * Turns UUID text into 16 bytes and back. The parser picks the form by length, strips braces or
 * the URN prefix, and leaves hyphens and digits to one shared loop.
 */
#include "core/uuid_text.h"

namespace zorlan::core {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::optional<UuidBytes> parse_hex(std::string_view digits, bool hyphenated) {
  UuidBytes bytes{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Positions in the text, hyphens included: 8, 13, 18 and 23 follow groups of 8, 4, 4 and 4
    // digits.
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (digits[i] != '-') {
        return std::nullopt;
      }
      continue;
    }
    const int value = hex_value(digits[i]);
    if (value < 0 || count >= 32) {
      return std::nullopt;
    }
    // Two digits share a byte, the first in the high half: for "a7", a gives 0xA0 and 7 makes it
    // 0xA7.
    bytes[count / 2] =
        static_cast<std::uint8_t>(bytes[count / 2] | (count % 2 == 0 ? value << 4 : value));
    ++count;
  }
  if (count != 32) {
    return std::nullopt;
  }
  return bytes;
}

} // namespace

std::optional<UuidBytes> parse_uuid(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == 32) {
    return parse_hex(text, false);
  }
  if (text.size() == 36) {
    return parse_hex(text, true);
  }
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    return parse_hex(text.substr(1, 36), true);
  }
  if (text.size() == kUrn.size() + 36 && text.starts_with(kUrn)) {
    return parse_hex(text.substr(kUrn.size()), true);
  }
  return std::nullopt;
}

std::string format_uuid(const UuidBytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Counted in bytes, two digits each: byte 4 comes after 8 digits, byte 6 after 12.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text += '-';
    }
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
  return text;
}

} // namespace zorlan::core
