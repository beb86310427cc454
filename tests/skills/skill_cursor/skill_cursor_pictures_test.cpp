// The compiled-in cursor pictures: square 8-bit RGBA PNGs of the cursor's side, not
// interlaced, on a transparent background; the wand carries its 144 dpi density chunk.

#include "pet_assets/png_rgba.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string_view>

namespace zorlan::skills {
namespace {

std::uint32_t word(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The pHYs chunk's pixels per metre on both axes and its unit, when the file has one.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint8_t>>
density(std::span<const std::uint8_t> png) {
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = word(png, at);
    const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    if (type == "pHYs" && length == 9) {
      return std::tuple{word(png, at + 8), word(png, at + 12), png[at + 16]};
    }
    at += 12 + length;
  }
  return std::nullopt;
}

TEST(SkillCursorPictures, SquareRgbaOfTheirSideWithTransparentCorners) {
  struct Case {
    const char* kind;
    std::uint32_t side;
    bool has_density;
  };
  for (const Case& c : {Case{"wand", 64, true}, Case{"snack", 96, false}}) {
    const auto png = skill_cursor_png(c.kind);
    ASSERT_TRUE(png) << c.kind;
    // IHDR: width, height, bit depth 8, colour type 6 (RGBA), no interlace.
    ASSERT_GE(png->size(), 33U);
    EXPECT_EQ(word(*png, 16), c.side) << c.kind;
    EXPECT_EQ(word(*png, 20), c.side) << c.kind;
    EXPECT_EQ((*png)[24], 8) << c.kind;
    EXPECT_EQ((*png)[25], 6) << c.kind;
    EXPECT_EQ((*png)[28], 0) << c.kind;
    EXPECT_EQ(density(*png).has_value(), c.has_density) << c.kind;

    const auto image = pet_assets::decode_png_rgba(
        std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    ASSERT_TRUE(image) << c.kind;
    auto alpha = [&](std::uint32_t x, std::uint32_t y) {
      return image->pixels[(static_cast<std::size_t>(y) * c.side + x) * 4 + 3];
    };
    const std::uint32_t last = c.side - 1;
    EXPECT_EQ(alpha(0, 0) + alpha(last, 0) + alpha(0, last) + alpha(last, last), 0) << c.kind;
    std::size_t drawn = 0;
    for (std::size_t i = 3; i < image->pixels.size(); i += 4) {
      drawn += image->pixels[i] > 12 ? 1U : 0U;
    }
    EXPECT_GT(drawn, c.side * c.side / 10) << c.kind << " draws something";
  }
}

TEST(SkillCursorPictures, TheWandCarriesA144DpiDensityChunk) {
  const auto found = density(wand_cursor_png());
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::tuple<std::uint32_t, std::uint32_t, std::uint8_t>{5669, 5669, 1}));
}

TEST(SkillCursorPictures, OnlyTheTwoKindsHaveAPicture) {
  for (const char* kind : {"Wand", "", "snacks", "wand "}) {
    EXPECT_FALSE(skill_cursor_png(kind)) << kind;
  }
}

} // namespace
} // namespace zorlan::skills
