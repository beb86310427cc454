#pragma once

// PDF text layers often carry CJK radicals (U+2E80 to U+2FDF) where the ordinary ideographs
// were meant; their compatibility (NFKC) forms are the ideographs.

#include <array>
#include <string>
#include <string_view>

namespace zorlan::device {

struct RadicalPair {
  char32_t radical;
  char32_t ideograph;
};

extern const std::array<RadicalPair, 216> kCjkRadicals; // sorted by radical

// Valid UTF-8 text with every radical that has an ideograph replaced by it; nothing else changes.
std::string fix_cjk_radicals(std::string_view text);

} // namespace zorlan::device
