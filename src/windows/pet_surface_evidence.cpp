/*
 * Turns RGBA images of the pet panel into counts and bounds of visible pixels, and writes the
 * findings as compact JSON. A stage count flows from count_visible_pixels_in_window_region through
 * stage_capture_from to stage_surface_evidence, which applies the thresholds.
 * opaque_surface_bounds is a separate path that scans the whole image. Both scans must pass
 * usable_pixel_count first, because is_visible indexes the buffer unchecked. Nothing is kept
 * between calls.
 */
#include "windows/pet_surface_evidence.h"

#include "core/json_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlan::windows {
namespace {

namespace json = core::json;

constexpr std::uint64_t kBytesPerPixel = 4;
constexpr std::uint64_t kAlphaOffset = 3;
// At 2^62 pixels a row would take 2^64 bytes, which wraps to 0 in 64 bits, so a usable width stays
// below this.
constexpr std::uint64_t kMaxImageWidth = std::uint64_t{1} << 62;

// The image's pixel count, or none when its size cannot be addressed or the buffer does not
// hold it (a short buffer would otherwise be read past its end).
std::optional<std::uint64_t> usable_pixel_count(const RgbaImageView& image) {
  if (image.width == 0 || image.height == 0 || image.width >= kMaxImageWidth) {
    return std::nullopt;
  }
  const std::uint64_t row_bytes = image.width * kBytesPerPixel;
  // Dividing the maximum tests the product without forming it; the height is known to be nonzero
  // by now.
  if (row_bytes > std::numeric_limits<std::uint64_t>::max() / image.height) {
    return std::nullopt;
  }
  // Only a short buffer is refused. Bytes beyond the last row are accepted and never read.
  if (image.pixels.size() < row_bytes * image.height) {
    return std::nullopt;
  }
  return image.width * image.height;
}

// Clamps a pixel edge to 0 … limit; NaN lands at 0.
std::uint64_t clamp_edge(double edge, std::uint64_t limit) {
  // The negated test also catches NaN, which `edge <= 0` would let through to the cast below,
  // where converting it to an integer is undefined.
  if (!(edge > 0)) {
    return 0;
  }
  // Tested before the cast, because an infinite or huge double does not fit the integer type.
  if (edge >= static_cast<double>(limit)) {
    return limit;
  }
  return static_cast<std::uint64_t>(edge);
}

// The row and column must lie inside an image that passed usable_pixel_count. With a width of 10,
// row 2 and column 3 read byte (2 × 10 + 3) × 4 + 3 = 95.
bool is_visible(const RgbaImageView& image, std::uint64_t row, std::uint64_t column) {
  const std::uint64_t at = (row * image.width + column) * kBytesPerPixel + kAlphaOffset;
  return image.pixels[at] >= kVisibleAlphaMin;
}

} // namespace

RegionPixelCount count_visible_pixels_in_window_region(const RgbaImageView& image,
                                                       const PointRect& frame,
                                                       const PointRect& region) {
  // Written as negations so that a NaN side is refused along with zero and negative ones, before
  // the divisions below.
  if (!usable_pixel_count(image) || !(frame.width > 0) || !(frame.height > 0)) {
    return {};
  }
  // Pixels per point, taken per axis from the image itself: 400 pixels across a 200-point frame
  // give 2.
  const double sx = static_cast<double>(image.width) / frame.width;
  const double sy = static_cast<double>(image.height) / frame.height;
  const double frame_top = frame.y + frame.height;

  // The near edge rounds down and the far edge up, so a pixel the region only partly covers counts
  // whole. At scale 2, a region from 10.25 to 15.25 points spans 20.5 to 30.5 pixels and takes
  // columns 20 up to, but not including, 31.
  const std::uint64_t x0 = clamp_edge(std::floor((region.x - frame.x) * sx), image.width);
  // The max keeps x1 from falling below x0, as a negative width would make it, so the unsigned
  // subtraction for the sampled count cannot wrap.
  const std::uint64_t x1 =
      std::max(x0, clamp_edge(std::ceil((region.x + region.width - frame.x) * sx), image.width));
  // Flips the axis: the region's upper edge gives the first row. For a frame at y 100 with height
  // 200 (top 300) and scale 2, a region at y 100 with height 50 covers rows 300 up to 400, the
  // bottom quarter of the image.
  const std::uint64_t y0 =
      clamp_edge(std::floor((frame_top - (region.y + region.height)) * sy), image.height);
  const std::uint64_t y1 =
      std::max(y0, clamp_edge(std::ceil((frame_top - region.y) * sy), image.height));

  RegionPixelCount count;
  // Cannot overflow, since both spans are clamped to an image whose pixel count was checked. An
  // empty span gives 0 and the loops do not run.
  count.sampled = (x1 - x0) * (y1 - y0);
  for (std::uint64_t row = y0; row < y1; ++row) {
    for (std::uint64_t column = x0; column < x1; ++column) {
      count.visible += is_visible(image, row, column) ? 1U : 0U;
    }
  }
  return count;
}

StageSurfaceCapture stage_capture_from(const RegionPixelCount& count) {
  // An unusable image also arrives here as zero sampled pixels, so it too becomes a failed
  // capture.
  return {.capture_succeeded = count.sampled != 0,
          .pet_window_on_active_space = true,
          .sampled_pixel_count = count.sampled,
          .visible_pixel_count = count.visible};
}

PetStageSurfaceEvidence stage_surface_evidence(const StageSurfaceCapture& capture) {
  const std::uint64_t sampled = capture.sampled_pixel_count;
  const std::uint64_t visible = capture.visible_pixel_count;
  PetStageSurfaceEvidence evidence;
  evidence.capture_succeeded = capture.capture_succeeded;
  evidence.pet_window_on_active_space = capture.pet_window_on_active_space;
  evidence.stage_sampled_pixel_count = sampled;
  evidence.stage_visible_pixel_count = visible;
  evidence.stage_has_visible_pixels = capture.capture_succeeded && visible >= kStageVisiblePixelMin;
  // The comparison protects the unsigned subtraction from wrapping when a capture's counts
  // disagree. Without enough visible pixels, the transparent flag keeps its default of false.
  if (evidence.stage_has_visible_pixels && sampled >= visible) {
    const std::uint64_t transparent = sampled - visible;
    // 100 × transparent ≥ 5 × sampled, i.e. transparent ≥ ⌈sampled / 20⌉, without overflow.
    const std::uint64_t five_percent = sampled / 20 + (sampled % 20 != 0 ? 1 : 0);
    // Up to 320 sampled pixels the fixed minimum of 16 decides; beyond that the share does. For
    // 321 samples five_percent is 16 + 1 = 17, and for 1000 it is 50.
    evidence.stage_has_transparent_content = sampled >= kStageVisiblePixelMin &&
                                             transparent >= kStageVisiblePixelMin &&
                                             transparent >= five_percent;
  }
  return evidence;
}

// Keys are written by hand in alphabetical order, here and in the other to_json overloads, nested
// objects included. A new field needs to go in its sorted place to keep that.
std::string to_json(const PetStageSurfaceEvidence& evidence) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("captureSucceeded");
  w.boolean(evidence.capture_succeeded);
  w.key("petWindowOnActiveSpace");
  w.boolean(evidence.pet_window_on_active_space);
  w.key("stageHasTransparentContent");
  w.boolean(evidence.stage_has_transparent_content);
  w.key("stageHasVisiblePixels");
  w.boolean(evidence.stage_has_visible_pixels);
  w.key("stageSampledPixelCount");
  w.unsigned_integer(evidence.stage_sampled_pixel_count);
  w.key("stageVisiblePixelCount");
  w.unsigned_integer(evidence.stage_visible_pixel_count);
  w.key("supported");
  w.boolean(evidence.supported);
  w.end_object();
  return out;
}

std::string to_json(const PetVideoHandoffSurfaceEvidence& evidence) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("generationActive");
  w.boolean(evidence.generation_active);
  w.key("petWindowOnActiveSpace");
  w.boolean(evidence.pet_window_on_active_space);
  w.key("snapshotOnActiveSpace");
  w.boolean(evidence.snapshot_on_active_space);
  w.key("stageHasVisiblePixels");
  w.boolean(evidence.stage_has_visible_pixels);
  w.key("stageVisiblePixelCount");
  w.unsigned_integer(evidence.stage_visible_pixel_count);
  w.end_object();
  return out;
}

std::optional<OpaqueSurfaceBounds> opaque_surface_bounds(const RgbaImageView& image) {
  if (!usable_pixel_count(image)) {
    return std::nullopt;
  }
  OpaqueSurfaceBounds bounds;
  bounds.image_width = static_cast<double>(image.width);
  bounds.image_height = static_cast<double>(image.height);
  // The minimums start past the last index and the maximums at 0, so the first visible pixel sets
  // all four.
  std::uint64_t min_column = image.width;
  std::uint64_t max_column = 0;
  std::uint64_t min_row = image.height;
  std::uint64_t max_row = 0;
  for (std::uint64_t row = 0; row < image.height; ++row) {
    for (std::uint64_t column = 0; column < image.width; ++column) {
      if (!is_visible(image, row, column)) {
        continue;
      }
      ++bounds.opaque_pixel_count;
      min_column = std::min(min_column, column);
      max_column = std::max(max_column, column);
      min_row = std::min(min_row, row);
      max_row = std::max(max_row, row);
    }
  }
  // With no visible pixel the extremes still hold their starting values and describe no rectangle,
  // so the content stays unset and is written as null.
  if (bounds.opaque_pixel_count != 0) {
    // Rows count from the top but y counts from the image's bottom, in pixels. In an image 100
    // rows high, visible rows 20 to 69 give y = 100 - 1 - 69 = 30 and height 69 - 20 + 1 = 50; the
    // 1 is added because both extremes are inclusive.
    bounds.content = PetWindowSurfaceRect{
        .x = static_cast<double>(min_column),
        .y = static_cast<double>(image.height - 1 - max_row),
        .width = static_cast<double>(max_column - min_column + 1),
        .height = static_cast<double>(max_row - min_row + 1),
    };
  }
  return bounds;
}

std::string to_json(const PetWindowSurfaceBoundsTrace& trace) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("content");
  if (const auto& content = trace.bounds.content) {
    w.begin_object();
    w.key("height");
    w.floating(content->height);
    w.key("width");
    w.floating(content->width);
    w.key("x");
    w.floating(content->x);
    w.key("y");
    w.floating(content->y);
    w.end_object();
  } else {
    w.null();
  }
  w.key("imageHeight");
  w.floating(trace.bounds.image_height);
  w.key("imageWidth");
  w.floating(trace.bounds.image_width);
  w.key("opaquePixelCount");
  w.unsigned_integer(trace.bounds.opaque_pixel_count);
  w.key("source");
  w.string(trace.from_snapshot ? "snapshot" : "window");
  w.key("transitionSnapshot");
  // Metrics describe the cover, so they only travel with a cover capture.
  if (trace.from_snapshot && trace.transition_snapshot) {
    const auto& snapshot = *trace.transition_snapshot;
    w.begin_object();
    w.key("backingScale");
    w.floating(snapshot.backing_scale);
    w.key("frameHeight");
    w.floating(snapshot.frame_height);
    w.key("frameWidth");
    w.floating(snapshot.frame_width);
    w.key("imageHeight");
    w.floating(snapshot.image_height);
    w.key("imageWidth");
    w.floating(snapshot.image_width);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
  return out;
}

} // namespace zorlan::windows
