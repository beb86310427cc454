/*
 * Tests the two sources of pointer rectangles: the drawn part of an RGBA image, and logical
 * rectangles converted to device pixels. For images, pixels that are opaque enough mark cells of a
 * coarse grid, the marked cells grow by a margin, and rows with the same run merge into one
 * rectangle. Exact rectangles are checked for small shapes, and a random test checks the general
 * bounds on coverage. The conversion is checked for scaling, outward rounding and clipping to the
 * window.
 */
#include "platform/pointer_region.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace zorlan::platform {
namespace {

struct Image {
  RgbaImage image;
  // Starts fully transparent, four bytes per pixel. The cast comes before the multiplication so
  // that the product is computed in `size_t` and not in 32 bits.
  Image(std::uint32_t width, std::uint32_t height) {
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  }
  // Alpha is the fourth byte of a pixel, hence the + 3. The colour bytes stay zero, so the area
  // has to come from alpha alone. Coordinates are not checked and must lie inside the image.
  void paint(std::uint32_t x, std::uint32_t y, std::uint8_t alpha) {
    image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] = alpha;
  }
  void fill(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
            std::uint8_t alpha = 255) {
    for (std::uint32_t row = y; row < y + height; ++row) {
      for (std::uint32_t column = x; column < x + width; ++column) {
        paint(column, row, alpha);
      }
    }
  }
};

bool covered(const std::vector<PhysicalRect>& rects, std::int64_t x, std::int64_t y) {
  for (const PhysicalRect& r : rects) {
    // Right and bottom edges are exclusive. The sums are widened to 64 bits so that a rectangle
    // near the integer limit cannot overflow.
    if (x >= r.x && y >= r.y && x < std::int64_t{r.x} + r.width &&
        y < std::int64_t{r.y} + r.height) {
      return true;
    }
  }
  return false;
}

TEST(DrawnArea, NothingDrawnGivesNoRectangles) {
  Image clear(64, 48);
  EXPECT_TRUE(drawn_area(clear.image).empty());
  // A keyed video's faint noise and a shadow's last fade are not aimed at.
  clear.fill(0, 0, 64, 48, 15);
  EXPECT_TRUE(drawn_area(clear.image).empty());
  EXPECT_TRUE(drawn_area(RgbaImage{}).empty());
  // Fewer bytes than the size says: nothing is read past them.
  RgbaImage short_image{std::vector<std::uint8_t>(10, 255), 64, 48};
  EXPECT_TRUE(drawn_area(short_image).empty());
}

TEST(DrawnArea, OnePixelTakesItsCellAndOneCellAround) {
  Image image(64, 48);
  image.paint(10, 10, 200);
  // With cells of 4 pixels, pixel 10 lies in the cell from 8 to 11. One cell more on each side
  // gives 4 to 15, so the rectangle starts at 4 and is 12 wide.
  EXPECT_EQ(drawn_area(image.image), (std::vector<PhysicalRect>{{4, 4, 12, 12}}));
  EXPECT_EQ(drawn_area(image.image, {.min_alpha = 16, .cell = 4, .margin_cells = 0}),
            (std::vector<PhysicalRect>{{8, 8, 4, 4}}));
}

TEST(DrawnArea, AreaStopsAtTheImageEdges) {
  // 30 x 22: neither side is a whole number of cells.
  Image image(30, 22);
  image.paint(0, 0, 255);
  image.paint(29, 21, 255);
  // Pixel (29, 21) lies in the cell that starts at (28, 20). The margin moves the start back to
  // (24, 16), and the image edge cuts the far side at 30 and 22, which leaves 6 by 6.
  EXPECT_EQ(drawn_area(image.image), (std::vector<PhysicalRect>{{0, 0, 8, 8}, {24, 16, 6, 6}}));
}

TEST(DrawnArea, SolidShapeBecomesOneRectanglePerBand) {
  Image image(100, 100);
  image.fill(20, 20, 40, 40);
  // A square: one band of rows with the same run.
  EXPECT_EQ(drawn_area(image.image), (std::vector<PhysicalRect>{{16, 16, 48, 48}}));
  // An L: the upright and the foot are two bands.
  image.fill(20, 60, 60, 8);
  // The foot is drawn from y 60, but its margin already widens the row of cells at 56. The
  // upright's band therefore ends there, 40 pixels below 16, and the two rectangles meet without
  // overlapping.
  EXPECT_EQ(drawn_area(image.image),
            (std::vector<PhysicalRect>{{16, 16, 48, 40}, {16, 56, 68, 16}}));
}

TEST(DrawnArea, GapBetweenTwoShapesLetsThePointerThrough) {
  Image image(120, 40);
  image.fill(0, 10, 30, 20);
  image.fill(80, 10, 30, 20);
  // The left shape ends at pixel 29, and its cell and margin reach up to 35. The right one begins
  // at 80 and its margin at 76, so columns 36 to 75 stay free.
  const auto rects = drawn_area(image.image);
  EXPECT_TRUE(covered(rects, 15, 20));
  EXPECT_TRUE(covered(rects, 95, 20));
  EXPECT_FALSE(covered(rects, 55, 20));
  // 20 pixels beside a shape is outside the area.
  EXPECT_FALSE(covered(rects, 50, 20));
}

// Whatever the shape: every drawn pixel is inside, and nothing lies further from a drawn pixel
// than its cell and the margin reach.
TEST(DrawnArea, CoversEveryDrawnPixelAndLittleElse) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    Image image(97, 61);
    std::uniform_int_distribution<std::uint32_t> x(0, 96);
    std::uniform_int_distribution<std::uint32_t> y(0, 60);
    for (int blot = 0; blot < 12; ++blot) {
      image.paint(x(random), y(random), 255);
    }
    const DrawnAreaOptions options;
    const auto rects = drawn_area(image.image, options);
    // A drawn pixel may sit at either end of its cell, so the furthest covered pixel is less than
    // one cell plus the margin away, measured along each axis. With cells of 4 and a margin of one
    // cell this allows 8.
    const std::int64_t reach = options.cell * (options.margin_cells + 1);
    for (std::uint32_t py = 0; py < 61; ++py) {
      for (std::uint32_t px = 0; px < 97; ++px) {
        const bool drawn = image.image.pixels[(py * 97 + px) * 4 + 3] >= options.min_alpha;
        if (drawn) {
          ASSERT_TRUE(covered(rects, px, py)) << px << "," << py;
        }
        if (!covered(rects, px, py)) {
          continue;
        }
        bool near = false;
        for (std::int64_t dy = -reach; dy <= reach && !near; ++dy) {
          for (std::int64_t dx = -reach; dx <= reach && !near; ++dx) {
            const std::int64_t nx = px + dx;
            const std::int64_t ny = py + dy;
            // Neighbours outside the image are ruled out before the pixel lookup; the order of the
            // conditions keeps the index valid.
            near = nx >= 0 && ny >= 0 && nx < 97 && ny < 61 &&
                   image.image.pixels[static_cast<std::size_t>((ny * 97 + nx) * 4 + 3)] >=
                       options.min_alpha;
          }
        }
        ASSERT_TRUE(near) << px << "," << py << " is covered far from anything drawn";
      }
    }
  }
}

TEST(DeviceRects, ScaledRoundedOutwardsAndKeptInsideTheWindow) {
  struct Case {
    const char* what;
    LogicalRect rect;
    double scale;
    std::vector<PhysicalRect> expected;
  };
  const PhysicalSize window{292, 380};
  // Edges are rounded, not sizes: 10.5 to 40.5 becomes 10 to 41, so a width of 30 grows to 31.
  // Clipping also works on edges: 280 to 320 is cut at 292 and leaves 12, and -10 to 20 is cut at
  // 0 and leaves 20. An input with no area left yields no rectangle at all, not an empty one.
  const Case cases[] = {
      {"whole points", {10, 20, 30, 40}, 1, {{10, 20, 30, 40}}},
      {"fractions widen the rectangle", {10.5, 20.5, 30, 40}, 1, {{10, 20, 31, 41}}},
      {"scaled by the device ratio", {10, 20, 30, 40}, 1.5, {{15, 30, 45, 60}}},
      {"cut at the window's edge", {280, -10, 40, 30}, 1, {{280, 0, 12, 20}}},
      {"entirely outside", {300, 10, 10, 10}, 1, {}},
      {"no width", {10, 10, 0, 10}, 1, {}},
      {"not a number", {NAN, 10, 10, 10}, 1, {}},
      {"a scale that is no scale counts as 1", {10, 20, 30, 40}, 0, {{10, 20, 30, 40}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_rects({c.rect}, c.scale, window), c.expected) << c.what;
  }
}

} // namespace
} // namespace zorlan::platform
