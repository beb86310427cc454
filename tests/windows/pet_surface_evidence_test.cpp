// Counting visible pixels of the pet's stage in images of the pet panel, and the evidence
// and bounds answers built from the counts.

#include "windows/pet_surface_evidence.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace zorlan::windows {
namespace {

// An RGBA image, top row first, fully transparent until painted.
class Image {
public:
  Image(std::uint64_t width, std::uint64_t height)
      : width_(width), height_(height), bytes_(width * height * 4, 0) {}

  // Paints columns [x0, x1) of rows [y0, y1), rows counted from the top.
  Image& paint(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1,
               std::uint8_t alpha = 255) {
    // The end row and column are excluded, so paint(2, 3, 5, 5) sets 3 columns in 2 rows, 6
    // pixels.
    for (std::uint64_t y = y0; y < y1; ++y) {
      for (std::uint64_t x = x0; x < x1; ++x) {
        // Only alpha is written. The counts do not look at colour, so black pixels serve as well
        // as others.
        bytes_[(y * width_ + x) * 4 + 3] = alpha;
      }
    }
    return *this;
  }
  // Paints the first `count` pixels in memory order.
  Image& paint_first(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
      bytes_[i * 4 + 3] = 255;
    }
    return *this;
  }
  RgbaImageView view() const { return {bytes_, width_, height_}; }
  // Writable so that a test can cut the buffer short of what its width and height promise.
  std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
  std::uint64_t width_;
  std::uint64_t height_;
  std::vector<std::uint8_t> bytes_;
};

// Frame and region are in the same point coordinates with y growing upwards, while image rows run
// downwards; the function under test does the flip.
RegionPixelCount count(const Image& image, PointRect frame, PointRect region) {
  return count_visible_pixels_in_window_region(image.view(), frame, region);
}

TEST(VisiblePixelCount, CountsRowsDownFromTheFrameTopEdge) {
  // Rows 3 and 4 from the top are the ones from 5 to 7 points above the frame's bottom edge.
  Image image(10, 10);
  image.paint(2, 3, 5, 5);
  const PointRect frame{0, 0, 10, 10};

  struct Case {
    const char* name;
    PointRect region;
    std::uint64_t sampled, visible;
  };
  // Regions are clipped to the frame before counting. The one from -5 to 3 keeps columns 0 to 2
  // over 10 rows, 30 pixels, and meets the paint only in column 2 of two rows. The one reaching up
  // to 15 is cut at 10, leaving 3 × 5 = 15 pixels. The mirrored case would count 6 if rows were
  // read from the wrong end.
  const Case cases[] = {
      {"the painted rows", {2, 5, 3, 2}, 6, 6},
      {"the rows mirrored about the middle", {2, 3, 3, 2}, 6, 0},
      {"the whole frame", {0, 0, 10, 10}, 100, 6},
      {"half outside on the left", {-5, 0, 8, 10}, 30, 2},
      {"partly above the top", {2, 5, 3, 10}, 15, 6},
      {"wholly to the right", {20, 0, 5, 5}, 0, 0},
      {"wholly below", {0, -20, 10, 5}, 0, 0},
      {"without area", {3, 5, 0, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegionPixelCount counted = count(image, frame, c.region);
    EXPECT_EQ(counted.sampled, c.sampled);
    EXPECT_EQ(counted.visible, c.visible);
  }
}

TEST(VisiblePixelCount, ScalesPointsToPixelsAndWidensPartlyCoveredPixels) {
  // A frame of 10 × 10 points away from the origin, captured at 2 pixels per point.
  Image image(20, 20);
  image.paint(0, 0, 20, 20);
  const PointRect frame{100, 200, 10, 10};

  EXPECT_EQ(count(image, frame, {100, 200, 10, 10}).sampled, 400u);
  // The offsets from the frame origin are 2 and 6 points. Three points across are columns 4 to 9
  // and four points up are 8 rows, so 48 pixels are sampled.
  EXPECT_EQ(count(image, frame, {102, 206, 3, 4}).sampled, 6u * 8u);
  // 0.25 … 0.75 points cover pixel columns 0.5 … 1.5: both pixels are taken whole.
  EXPECT_EQ(count(image, frame, {100.25, 200, 0.5, 10}).sampled, 2u * 20u);
}

TEST(VisiblePixelCount, VisibleStartsAtAlphaThirteen) {
  Image image(4, 1);
  // Three pixels straddle the limit and the fourth stays at alpha 0: 12 does not count, 13 does.
  // All four are sampled whatever their alpha.
  image.paint(0, 0, 1, 1, 12).paint(1, 0, 2, 1, 13).paint(2, 0, 3, 1, 255);
  const RegionPixelCount counted = count(image, {0, 0, 4, 1}, {0, 0, 4, 1});
  EXPECT_EQ(counted.sampled, 4u);
  EXPECT_EQ(counted.visible, 2u);
}

TEST(VisiblePixelCount, UnusableImagesAndFramesCountNothing) {
  Image image(4, 4);
  image.paint(0, 0, 4, 4);
  Image short_buffer(4, 4);
  // Leaves 63 of the 64 bytes that 4 × 4 pixels need. The size must be compared with the buffer
  // before reading, or the last alpha would lie past its end.
  short_buffer.paint(0, 0, 4, 4).bytes().resize(4 * 4 * 4 - 1);
  const PointRect region{0, 0, 4, 4};

  EXPECT_EQ(count(image, {0, 0, 0, 4}, region).sampled, 0u);
  EXPECT_EQ(count(image, {0, 0, 4, -1}, region).sampled, 0u);
  EXPECT_EQ(count_visible_pixels_in_window_region(RgbaImageView{short_buffer.bytes(), 4, 4},
                                                  {0, 0, 4, 4}, region)
                .sampled,
            0u);
  EXPECT_EQ(
      count_visible_pixels_in_window_region(RgbaImageView{{}, 0, 4}, {0, 0, 4, 4}, region).sampled,
      0u);
  // A size whose byte count overflows is refused before the buffer is touched.
  const std::uint64_t huge = std::uint64_t{1} << 40;
  // 2^40 × 2^40 × 4 is 2^82, far beyond 64 bits. A wrapped product could look small enough to fit
  // the buffer.
  EXPECT_EQ(count_visible_pixels_in_window_region(RgbaImageView{image.bytes(), huge, huge},
                                                  {0, 0, 4, 4}, region)
                .sampled,
            0u);
  // The same image with a proper frame counts all its pixels, so the zeros above come from the bad
  // input and not from the image.
  EXPECT_EQ(count(image, {0, 0, 4, 4}, {0, 0, 4, 4}).visible, 16u);
}

// The stage of a 1,000-pixel image (40 × 25) with its first `visible` pixels painted.
PetStageSurfaceEvidence evidence_for(std::uint64_t visible) {
  // A round 1000 pixels makes five percent exactly 50.
  Image image(40, 25);
  image.paint_first(visible);
  // Goes the whole way from counting through the capture record to the evidence, with a region
  // equal to the frame so that every pixel is sampled.
  return stage_surface_evidence(stage_capture_from(count(image, {0, 0, 40, 25}, {0, 0, 40, 25})));
}

TEST(StageSurfaceEvidence, NeedsSixteenVisibleAndFivePercentTransparentPixels) {
  struct Case {
    std::uint64_t visible;
    bool has_visible, has_transparent;
  };
  // 950 visible pixels leave 50 transparent, just five percent; 951 leave 49, too few. At 960 the
  // 40 left would pass a plain minimum of sixteen but not the share. With 0 or 15 visible nearly
  // everything is transparent, yet the flag stays false because transparency counts only around
  // visible content.
  const Case cases[] = {
      {0, false, false},  {15, false, false}, {16, true, true},    {950, true, true},
      {951, true, false}, {960, true, false}, {1000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visible);
    const PetStageSurfaceEvidence e = evidence_for(c.visible);
    EXPECT_TRUE(e.capture_succeeded);
    EXPECT_EQ(e.stage_sampled_pixel_count, 1000u);
    EXPECT_EQ(e.stage_visible_pixel_count, c.visible);
    EXPECT_EQ(e.stage_has_visible_pixels, c.has_visible);
    EXPECT_EQ(e.stage_has_transparent_content, c.has_transparent);
  }
}

TEST(StageSurfaceEvidence, SmallStagesAndFailedCapturesShowNothing) {
  // 31 pixels with 16 visible leave only 15 transparent ones.
  EXPECT_FALSE(stage_surface_evidence({true, true, 31, 16}).stage_has_transparent_content);
  // Sixteen transparent pixels are just enough. Five percent of 32 is only 1.6, so on a stage this
  // small the fixed minimum decides.
  EXPECT_TRUE(stage_surface_evidence({true, true, 32, 16}).stage_has_transparent_content);
  // Counts without a capture are not believed.
  const PetStageSurfaceEvidence uncaptured = stage_surface_evidence({false, true, 1000, 500});
  EXPECT_FALSE(uncaptured.stage_has_visible_pixels);
  EXPECT_FALSE(uncaptured.stage_has_transparent_content);
  // Large counts do not overflow the five-percent rule.
  const std::uint64_t max = UINT64_MAX;
  // This leaves max / 20 + 1 transparent pixels, just over the share. Multiplying that by 20 would
  // pass the 64-bit limit by 5 and wrap to a tiny number, so the rule has to be computed without
  // that product. The case after it leaves max / 20 - 1, just under the share.
  EXPECT_TRUE(
      stage_surface_evidence({true, true, max, max - max / 20 - 1}).stage_has_transparent_content);
  EXPECT_FALSE(
      stage_surface_evidence({true, true, max, max - max / 20 + 1}).stage_has_transparent_content);

  Image image(10, 10);
  image.paint(0, 0, 10, 10);
  // The region starts at 50, right of a frame that ends at 10, so no pixel is sampled. A count
  // without samples is reported as a failed capture, although the image itself is fully opaque.
  const PetStageSurfaceEvidence outside =
      stage_surface_evidence(stage_capture_from(count(image, {0, 0, 10, 10}, {50, 0, 5, 5})));
  EXPECT_FALSE(outside.capture_succeeded);
  EXPECT_EQ(outside.stage_sampled_pixel_count, 0u);
  EXPECT_FALSE(outside.stage_has_visible_pixels);
}

TEST(StageSurfaceEvidence, JsonKeepsItsKeyOrder) {
  // The text is compared as a whole, so the order of the keys, which is alphabetical, is part of
  // the contract.
  EXPECT_EQ(to_json(evidence_for(950)),
            R"({"captureSucceeded":true,"petWindowOnActiveSpace":true,)"
            R"("stageHasTransparentContent":true,"stageHasVisiblePixels":true,)"
            R"("stageSampledPixelCount":1000,"stageVisiblePixelCount":950,"supported":true})");
  // The only false is in the third place, which ties that field to snapshotOnActiveSpace in the
  // JSON.
  PetVideoHandoffSurfaceEvidence handoff{true, true, false, true, 40};
  EXPECT_EQ(to_json(handoff), R"({"generationActive":true,"petWindowOnActiveSpace":true,)"
                              R"("snapshotOnActiveSpace":false,"stageHasVisiblePixels":true,)"
                              R"("stageVisiblePixelCount":40})");
}

TEST(OpaqueSurfaceBounds, MeasuresTheBoxWithYFromTheBottomEdge) {
  Image image(8, 6);
  // Six pixels at full alpha and one at 13 make the 7 counted. They span columns 2 to 6, hence the
  // width of 5. The pixel at 12 in the bottom left corner is below the limit; if it counted, the
  // box would reach x 0 and y 0.
  image.paint(2, 1, 5, 3).paint(6, 2, 7, 3, 13).paint(0, 5, 1, 6, 12);
  auto bounds = opaque_surface_bounds(image.view());
  ASSERT_TRUE(bounds.has_value());
  EXPECT_EQ(bounds->opaque_pixel_count, 7u);
  EXPECT_EQ(bounds->image_width, 8);
  EXPECT_EQ(bounds->image_height, 6);
  // Rows 1 … 2 from the top of six: three rows lie below the box.
  EXPECT_EQ(bounds->content, (PetWindowSurfaceRect{.x = 2, .y = 3, .width = 5, .height = 2}));

  // An image with nothing visible still has bounds: its size is known and only the content box is
  // absent.
  Image transparent(8, 6);
  transparent.paint(0, 0, 8, 6, 12);
  auto empty = opaque_surface_bounds(transparent.view());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->opaque_pixel_count, 0u);
  EXPECT_FALSE(empty->content.has_value());

  EXPECT_FALSE(opaque_surface_bounds(RgbaImageView{{}, 0, 0}).has_value());
  // 8 × 7 pixels need 224 bytes and the buffer has 192, so there is no answer at all, unlike the
  // transparent image above.
  EXPECT_FALSE(opaque_surface_bounds(RgbaImageView{image.bytes(), 8, 7}).has_value());
}

TEST(OpaqueSurfaceBounds, TraceNamesItsSourceAndCarriesCoverMetricsOnlyFromTheCover) {
  Image image(4, 2);
  // One pixel in the upper of two rows. One row lies below it, so its y in the JSON is 1.0.
  image.paint(1, 0, 2, 1);
  PetWindowSurfaceBoundsTrace trace;
  trace.bounds = *opaque_surface_bounds(image.view());
  // The metrics stay set for both halves of the test, so the null in the second half has to come
  // from the source flag.
  trace.transition_snapshot = PetWindowTransitionSnapshotTrace{2, 380, 292, 760, 584};

  trace.from_snapshot = true;
  // Sizes and positions are printed as decimals even when whole, while the pixel count is an
  // integer.
  EXPECT_EQ(to_json(trace),
            R"({"content":{"height":1.0,"width":1.0,"x":1.0,"y":1.0},"imageHeight":2.0,)"
            R"("imageWidth":4.0,"opaquePixelCount":1,"source":"snapshot",)"
            R"("transitionSnapshot":{"backingScale":2.0,"frameHeight":380.0,)"
            R"("frameWidth":292.0,"imageHeight":760.0,"imageWidth":584.0}})");

  // Now the image is said to come from the window, so the stored cover metrics must be left out.
  trace.from_snapshot = false;
  // A blank image also covers the case without a content box, which must appear as null and not be
  // dropped.
  trace.bounds = *opaque_surface_bounds(Image(4, 2).view());
  EXPECT_EQ(to_json(trace), R"({"content":null,"imageHeight":2.0,"imageWidth":4.0,)"
                            R"("opaquePixelCount":0,"source":"window","transitionSnapshot":null})");
}

} // namespace
} // namespace zorlan::windows
