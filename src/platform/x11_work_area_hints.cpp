/*
 * Turns strut and work-area numbers into one usable rectangle per monitor. Struts become bands
 * along the root window's edges; a monitor takes the first published rectangle that overlaps it,
 * and without one is trimmed by the bands. The arithmetic runs on 64-bit boxes that are narrowed
 * again on output, after a check that something is left of them.
 */
#include "platform/x11_work_area_hints.h"

#include <algorithm>

namespace zorlan::platform {
namespace {

constexpr std::size_t kPartialItems = 12;
constexpr std::size_t kFullItems = 4;
// As an end coordinate this lies at the far limit of 32 bits; widening before one is added gives
// 4294967296 rather than 0.
constexpr std::uint32_t kWholeEdge = 0xFFFFFFFFU;

// Half-open edges in 64 bits, so that sums and differences of 32-bit values cannot wrap.
struct Box {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t x1 = 0;
  std::int64_t y1 = 0;

  // Intersecting disjoint boxes gives crossed edges, so a reversed box counts as empty too.
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Box box_of(const PhysicalRect& rect) {
  return {rect.x, rect.y, std::int64_t{rect.x} + rect.width, std::int64_t{rect.y} + rect.height};
}

// The box must not be reversed, or a negative difference would become a huge unsigned size;
// callers establish that it is not empty first.
PhysicalRect rect_of(const Box& box) {
  return {static_cast<std::int32_t>(box.x0), static_cast<std::int32_t>(box.y0),
          static_cast<std::uint32_t>(box.x1 - box.x0), static_cast<std::uint32_t>(box.y1 - box.y0)};
}

Box intersection(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool overlaps(const Box& a, const Box& b) {
  return !intersection(a, b).empty();
}

// Reads four items unchecked, so callers pass subspans of exactly four. An x of 0xFFFFFF80 becomes
// -128.
PhysicalRect rect_from_items(std::span<const std::uint32_t> items) {
  // Positions travel as 32-bit cardinals; one left of or above the origin comes as two's
  // complement.
  return {static_cast<std::int32_t>(items[0]), static_cast<std::int32_t>(items[1]), items[2],
          items[3]};
}

enum class Edge { Left, Right, Top, Bottom };

struct Band {
  Edge edge;
  Box box;
};

// The bands of one strut on a root window of `root`'s size; a stretch that ends before it
// starts reserves nothing.
std::vector<Band> bands_of(const WindowStrut& strut, PhysicalSize root) {
  const std::int64_t width = root.width;
  const std::int64_t height = root.height;
  // The last pixel belongs to the stretch: one from 0 to 1919 ends at 1920.
  const auto end = [](std::uint32_t last) { return std::int64_t{last} + 1; };
  std::vector<Band> bands;
  if (strut.left > 0 && strut.left_start_y <= strut.left_end_y) {
    bands.push_back({Edge::Left, {0, strut.left_start_y, strut.left, end(strut.left_end_y)}});
  }
  if (strut.right > 0 && strut.right_start_y <= strut.right_end_y) {
    // Measured from the root's far edge: with a root 3840 wide, a strut of 40 covers x from 3800
    // to 3840.
    bands.push_back(
        {Edge::Right, {width - strut.right, strut.right_start_y, width, end(strut.right_end_y)}});
  }
  if (strut.top > 0 && strut.top_start_x <= strut.top_end_x) {
    bands.push_back({Edge::Top, {strut.top_start_x, 0, end(strut.top_end_x), strut.top}});
  }
  if (strut.bottom > 0 && strut.bottom_start_x <= strut.bottom_end_x) {
    bands.push_back(
        {Edge::Bottom,
         {strut.bottom_start_x, height - strut.bottom, end(strut.bottom_end_x), height}});
  }
  return bands;
}

// The area without the band, which reaches it from the band's edge.
Box without(const Box& area, const Band& band) {
  Box rest = area;
  switch (band.edge) {
  case Edge::Left:
    // The maximum keeps the deeper of two bands on one edge: on a monitor at x 0, a band of 20
    // changes nothing after one of 30.
    rest.x0 = std::max(area.x0, band.box.x1);
    break;
  case Edge::Right:
    rest.x1 = std::min(area.x1, band.box.x0);
    break;
  case Edge::Top:
    rest.y0 = std::max(area.y0, band.box.y1);
    break;
  case Edge::Bottom:
    rest.y1 = std::min(area.y1, band.box.y0);
    break;
  }
  return rest;
}

Box strut_work_area(const Box& monitor, const std::vector<Band>& bands) {
  Box area = monitor;
  for (const Band& band : bands) {
    // Overlap is tested against the whole monitor, not the area trimmed so far, so an earlier band
    // does not hide a later one.
    if (!overlaps(band.box, monitor)) {
      continue;
    }
    const Box rest = without(area, band);
    // A band as deep as the monitor belongs to another monitor further along the same edge
    // (or is nonsense): it must not take this one away.
    if (!rest.empty()) {
      area = rest;
    }
  }
  return area;
}

} // namespace

std::optional<WindowStrut> window_strut(std::span<const std::uint32_t> partial,
                                        std::span<const std::uint32_t> full) {
  WindowStrut strut;
  // A partial list that is too short falls back to the full one. A complete list of zeros does
  // not: it ends as none at the check below.
  if (partial.size() >= kPartialItems) {
    strut = {partial[0], partial[1], partial[2], partial[3], partial[4],  partial[5],
             partial[6], partial[7], partial[8], partial[9], partial[10], partial[11]};
  } else if (full.size() >= kFullItems) {
    strut = {full[0], full[1],    full[2], full[3],    0, kWholeEdge,
             0,       kWholeEdge, 0,       kWholeEdge, 0, kWholeEdge};
  } else {
    return std::nullopt;
  }
  if (strut.left == 0 && strut.right == 0 && strut.top == 0 && strut.bottom == 0) {
    return std::nullopt;
  }
  return strut;
}

std::vector<PhysicalRect> monitor_work_area_list(std::span<const std::uint32_t> items) {
  std::vector<PhysicalRect> areas;
  if (items.size() % 4 != 0) {
    return areas;
  }
  for (std::size_t i = 0; i < items.size(); i += 4) {
    const PhysicalRect area = rect_from_items(items.subspan(i, 4));
    if (area.width > 0 && area.height > 0) {
      areas.push_back(area);
    }
  }
  return areas;
}

std::optional<PhysicalRect> desktop_work_area(std::span<const std::uint32_t> items,
                                              std::uint32_t desktop) {
  // Desktop 2 starts at item 8, so the list needs at least twelve items.
  const std::size_t first = std::size_t{desktop} * 4;
  if (items.size() < first + 4) {
    return std::nullopt;
  }
  return rect_from_items(items.subspan(first, 4));
}

std::vector<PhysicalRect> x11_monitor_work_areas(std::span<const PhysicalRect> monitors,
                                                 const X11WorkAreaHints& hints) {
  std::vector<Band> bands;
  for (const WindowStrut& strut : hints.struts) {
    for (const Band& band : bands_of(strut, hints.root)) {
      bands.push_back(band);
    }
  }
  std::vector<PhysicalRect> areas;
  areas.reserve(monitors.size());
  for (const PhysicalRect& monitor : monitors) {
    const Box bounds = box_of(monitor);
    const auto published =
        std::find_if(hints.monitor_areas.begin(), hints.monitor_areas.end(),
                     [&](const PhysicalRect& area) { return overlaps(box_of(area), bounds); });
    if (published != hints.monitor_areas.end()) {
      areas.push_back(rect_of(intersection(box_of(*published), bounds)));
      continue;
    }
    Box area = strut_work_area(bounds, bands);
    // Example: a 1920x1080 monitor with a top strut of 30 and a desktop area of 1920x1040 at the
    // origin ends up as y 30 to 1040, a height of 1010. A desktop area that misses the remaining
    // space is ignored.
    if (monitors.size() == 1 && hints.desktop_area) {
      const Box cut = intersection(area, box_of(*hints.desktop_area));
      if (!cut.empty()) {
        area = cut;
      }
    }
    // Both cutting steps above keep only results that are not empty, so this fallback serves a
    // monitor that was empty to begin with.
    areas.push_back(area.empty() ? monitor : rect_of(area));
  }
  return areas;
}

} // namespace zorlan::platform
