/*
 * Picks the monitor work area a window rectangle belongs to and keeps the last reading of the
 * areas in AppState. Both public pickers run the same search and differ only in the size they give
 * it for each area: fixed pixels, or a logical size scaled by that area's factor. The topology
 * refresh sorts a new reading and replaces the stored one when they differ.
 */
#include "windows/work_areas.h"

#include "app/app.h"
#include "app/app_state.h"
#include "platform/coordinates.h"
#include "platform/window_system.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace zorlan::windows {
namespace {

// With 32-bit coordinates two doubled centres can lie more than 2^32 apart, and the square of that
// no longer fits in 64 bits.
__extension__ using Int128 = __int128;

// An area from 0 to 1920 and a window starting at 1800 with length 400 share 1920 - 1800 = 120. A
// window starting at 1920 only touches the edge and shares 0. A gap comes out negative and is
// raised to 0.
std::int64_t overlap_length(std::int64_t area_start, std::int64_t area_length, std::int64_t start,
                            std::int64_t length) {
  const std::int64_t overlap =
      std::min(area_start + area_length, start + length) - std::max(area_start, start);
  return std::max<std::int64_t>(overlap, 0);
}

std::uint64_t overlap_area(const MonitorWorkArea& area, std::int32_t x, std::int32_t y,
                           std::uint32_t width, std::uint32_t height) {
  const auto across = static_cast<std::uint64_t>(overlap_length(area.x, area.width, x, width));
  const auto down = static_cast<std::uint64_t>(overlap_length(area.y, area.height, y, height));
  std::uint64_t product = 0;
  // An overflowing product is reported as the maximum, so it cannot wrap round to a small overlap.
  if (__builtin_mul_overflow(across, down, &product)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return product;
}

// The squared distance between the centres, doubled to stay in integers.
Int128 centre_distance(const MonitorWorkArea& area, std::int32_t x, std::int32_t y,
                       std::uint32_t width, std::uint32_t height) {
  // Twice a centre is 2 * start + length, so an odd length needs no halving. A window at 100 of
  // width 301 against an area at 0 of width 1920 gives 501 - 1920 = -1419.
  const Int128 dx = (Int128{2} * x + width) - (Int128{2} * area.x + area.width);
  const Int128 dy = (Int128{2} * y + height) - (Int128{2} * area.y + area.height);
  return dx * dx + dy * dy;
}

template <class SizeOf>
std::optional<std::size_t> best_area(const WorkAreas& areas, std::int32_t x, std::int32_t y,
                                     SizeOf size_of) {
  std::optional<std::size_t> best;
  std::uint64_t best_overlap = 0;
  Int128 best_distance = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const MonitorWorkArea& area = areas[i];
    const auto [width, height] = size_of(area);
    const std::uint64_t overlap = overlap_area(area, x, y, width, height);
    // An area without overlap is no candidate, so a zero-sized window gets no index even when it
    // lies inside an area.
    if (overlap == 0) {
      continue;
    }
    const Int128 distance = centre_distance(area, x, y, width, height);
    // With equal tops and heights, areas at x 0 and 1920, both 1920 wide, each share 200 columns
    // with a 400-wide window at 1720, and both centres are 960 away, so the smaller x wins. The
    // strict comparisons keep the earlier area on a full tie, and testing !best first guards the
    // reads of *best.
    const bool better =
        !best || overlap > best_overlap ||
        (overlap == best_overlap &&
         (distance < best_distance ||
          (distance == best_distance &&
           (area.x < areas[*best].x || (area.x == areas[*best].x && area.y < areas[*best].y)))));
    if (better) {
      best = i;
      best_overlap = overlap;
      best_distance = distance;
    }
  }
  return best;
}

} // namespace

// The scale is adjusted here, so the scaled search and the topology comparison see the same value.
MonitorWorkArea work_area_of(const platform::Monitor& monitor) {
  return {monitor.work_area.x, monitor.work_area.y, monitor.work_area.width,
          monitor.work_area.height, platform::effective_scale_factor(monitor.scale_factor)};
}

WorkAreas work_areas_of(const std::vector<platform::Monitor>& monitors) {
  WorkAreas areas;
  areas.reserve(monitors.size());
  for (const platform::Monitor& monitor : monitors) {
    areas.push_back(work_area_of(monitor));
  }
  return areas;
}

core::Result<WorkAreas> available_work_areas(platform::WindowSystem& windows) {
  auto monitors = windows.available_monitors();
  if (!monitors) {
    return core::err(monitors.error());
  }
  return work_areas_of(*monitors);
}

std::optional<std::size_t> best_work_area_index_for_physical_window(const WorkAreas& areas,
                                                                    std::int32_t x, std::int32_t y,
                                                                    std::uint32_t width,
                                                                    std::uint32_t height) {
  return best_area(areas, x, y, [&](const MonitorWorkArea&) { return std::pair{width, height}; });
}

std::optional<std::size_t> best_work_area_index_for_window(const WorkAreas& areas, std::int32_t x,
                                                           std::int32_t y, double width,
                                                           double height) {
  // The same logical size covers more pixels on a denser monitor.
  return best_area(areas, x, y, [&](const MonitorWorkArea& area) {
    return std::pair{platform::physical_length(width, area.scale_factor),
                     platform::physical_length(height, area.scale_factor)};
  });
}

// A failed query or a poisoned lock returns before the stored areas are touched, so the last good
// reading remains. The monitors are read before the lock is taken, which keeps the desktop query
// out of the locked section.
core::Result<bool> refresh_monitor_topology(const app::App& app, app::AppState& state) {
  auto fresh = available_work_areas(app.window_system());
  if (!fresh) {
    return core::err(fresh.error());
  }
  auto stored = state.monitor_work_areas.lock();
  if (!stored) {
    return core::err(core::kPoisonedLock);
  }
  // Sorted, so the same monitors listed in another order are no change.
  std::sort(fresh->begin(), fresh->end(), [](const MonitorWorkArea& a, const MonitorWorkArea& b) {
    return std::tie(a.x, a.y, a.width, a.height, a.scale_factor) <
           std::tie(b.x, b.y, b.width, b.height, b.scale_factor);
  });
  const bool changed = **stored != *fresh;
  if (changed) {
    **stored = std::move(*fresh);
  }
  return changed;
}

} // namespace zorlan::windows
