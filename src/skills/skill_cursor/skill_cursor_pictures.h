#pragma once

// The two cursor pictures, compiled in from pictures/: a 64 × 64 wand and a 96 × 96 bag of
// treats, square RGBA PNGs on a transparent background.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorlan::skills {

std::span<const std::uint8_t> wand_cursor_png();
std::span<const std::uint8_t> snack_cursor_png();
// The picture of a cursor kind ("wand" or "snack"); none for any other spelling.
std::optional<std::span<const std::uint8_t>> skill_cursor_png(std::string_view kind);

} // namespace zorlan::skills
