/*
 * Decodes base64 character by character, gathering six bits at a time and emitting a byte whenever
 * eight are ready, so the input needs neither padding nor whole groups of four.
 */
#include "device/lenient_base64.h"

#include <cstdint>

namespace zorlan::device {

std::optional<std::string> decode_lenient_base64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+' || c == '-') {
      value = 62;
    } else if (c == '/' || c == '_') {
      value = 63;
    } else if (c == '=' || c == '\r' || c == '\n') {
      continue;
    } else {
      return std::nullopt;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // "TWE" gives "Ma": T and W make 12 bits, so "M" goes out and 4 remain; E makes 10, so "a"
      // goes out and the last 2 are dropped.
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

} // namespace zorlan::device
