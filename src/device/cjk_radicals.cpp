/*
 * Turns radicals back into ideographs in one pass over the bytes. Only a lead byte of E2 can start
 * one, so other bytes are copied straight through, and the table lookup relies on kCjkRadicals
 * being sorted by radical.
 */
#include "device/cjk_radicals.h"

#include "core/utf8_text.h"

#include <algorithm>

namespace zorlan::device {

std::string fix_cjk_radicals(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Every character of the range is three bytes: E2 BA 80 (U+2E80) to E2 BF 9F (U+2FDF).
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 == 0xE2 && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      // Joins the payload bits of the three bytes: E2 BC 80 gives 0x2000 | 0xF00 | 0, which is
      // U+2F00.
      const char32_t c = ((b0 & 0x0FU) << 12) | ((b1 & 0x3FU) << 6) | (b2 & 0x3FU);
      const auto* found = std::lower_bound(
          kCjkRadicals.begin(), kCjkRadicals.end(), c,
          [](const RadicalPair& pair, char32_t value) { return pair.radical < value; });
      // Both continuation bytes are checked because the masks above would turn malformed bytes
      // into a plausible code point.
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && found != kCjkRadicals.end() &&
          found->radical == c) {
        core::utf8::append(out, found->ideograph);
        i += 3;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

} // namespace zorlan::device
