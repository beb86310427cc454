/*
 * Turns what a window draws, and the rectangles its page names, into pixel rectangles. drawn_area
 * reduces the image's alpha to a coarse grid of marked cells, has widened grow the marks, then
 * reads the grid row by row through runs_of_row and merges equal neighbouring rows. device_rects
 * is a separate path that scales and clips rectangles given in points. Neither keeps state between
 * calls.
 */
#include "platform/pointer_region.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zorlan::platform {
namespace {

// Counted in cells, not pixels; drawn_area multiplies by the cell size when it emits rectangles.
struct Run {
  std::uint32_t begin = 0;
  std::uint32_t end = 0; // one past the last cell
  friend bool operator==(const Run&, const Run&) = default;
};

// Marks every cell within `margin` cells of a marked one, first along rows, then along columns.
std::vector<std::uint8_t> widened(const std::vector<std::uint8_t>& cells, std::uint32_t columns,
                                  std::uint32_t rows, std::uint32_t margin) {
  // Past this point both grid dimensions must be at least 1, since columns - 1 and rows - 1 are
  // unsigned; drawn_area returns early for an empty image.
  if (margin == 0) {
    return cells;
  }
  std::vector<std::uint8_t> across(cells.size(), 0);
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t column = 0; column < columns; ++column) {
      if (cells[row * columns + column] == 0) {
        continue;
      }
      // The comparison keeps the unsigned subtraction from wrapping below zero near the left edge.
      const std::uint32_t first = column > margin ? column - margin : 0;
      const std::uint32_t last = std::min(columns - 1, column + margin);
      std::fill(across.begin() + row * columns + first, across.begin() + row * columns + last + 1,
                std::uint8_t{1});
    }
  }
  // Reads the row-widened copy, so the two passes together fill a square: one marked cell with
  // margin 1 becomes a 3 by 3 block, corners included.
  std::vector<std::uint8_t> out(cells.size(), 0);
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::uint32_t first = row > margin ? row - margin : 0;
    const std::uint32_t last = std::min(rows - 1, row + margin);
    for (std::uint32_t column = 0; column < columns; ++column) {
      for (std::uint32_t near = first; near <= last; ++near) {
        if (across[near * columns + column] != 0) {
          out[row * columns + column] = 1;
          break;
        }
      }
    }
  }
  return out;
}

// Cells 0 1 1 0 1 give the runs {1, 3} and {4, 5}; a blank row gives an empty list.
std::vector<Run> runs_of_row(const std::uint8_t* row, std::uint32_t columns) {
  std::vector<Run> runs;
  std::uint32_t column = 0;
  while (column < columns) {
    if (row[column] == 0) {
      ++column;
      continue;
    }
    const std::uint32_t begin = column;
    while (column < columns && row[column] != 0) {
      ++column;
    }
    runs.push_back({begin, column});
  }
  return runs;
}

} // namespace

std::vector<PhysicalRect> drawn_area(const RgbaImage& image, const DrawnAreaOptions& options) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  // A cell size of 0 would divide by zero below, so it counts as 1.
  const std::uint32_t cell = std::max<std::uint32_t>(options.cell, 1);
  // The loops below read four bytes per pixel without further checks, so a buffer shorter than its
  // stated size yields no rectangles.
  if (width == 0 || height == 0 ||
      image.pixels.size() < static_cast<std::size_t>(width) * height * 4) {
    return {};
  }
  // Rounded up so that a partial last cell is kept: 10 pixels with cells of 4 make 3 columns.
  const std::uint32_t columns = (width + cell - 1) / cell;
  const std::uint32_t rows = (height + cell - 1) / cell;
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(columns) * rows, 0);
  bool any = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* pixel = image.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    std::uint8_t* cell_row = cells.data() + static_cast<std::size_t>(y / cell) * columns;
    for (std::uint32_t x = 0; x < width; ++x, pixel += 4) {
      if (pixel[3] >= options.min_alpha) {
        cell_row[x / cell] = 1;
        any = true;
      }
    }
  }
  if (!any) {
    return {};
  }
  cells = widened(cells, columns, rows, options.margin_cells);

  std::vector<PhysicalRect> rects;
  const auto close = [&](const std::vector<Run>& runs, std::uint32_t top, std::uint32_t bottom) {
    for (const Run& run : runs) {
      const std::uint32_t left = run.begin * cell;
      // The last cell may reach past the image: with width 10 and cells of 4, a run ending at cell
      // 3 would end at pixel 12 and is cut to 10.
      const std::uint32_t right = std::min(run.end * cell, width);
      const std::uint32_t upper = top * cell;
      const std::uint32_t lower = std::min(bottom * cell, height);
      rects.push_back({static_cast<std::int32_t>(left), static_cast<std::int32_t>(upper),
                       right - left, lower - upper});
    }
  };
  // The runs of the band being extended, and its first row. Starting empty, the first close emits
  // nothing; a blank row likewise leaves no band open.
  std::vector<Run> open;
  std::uint32_t open_top = 0;
  for (std::uint32_t row = 0; row < rows; ++row) {
    std::vector<Run> runs =
        runs_of_row(cells.data() + static_cast<std::size_t>(row) * columns, columns);
    // The whole list must match, so a change in one run closes every rectangle of the band.
    if (runs != open) {
      close(open, open_top, row);
      open = std::move(runs);
      open_top = row;
    }
  }
  // The last band has no differing row after it to close it.
  close(open, open_top, rows);
  return rects;
}

std::vector<PhysicalRect> device_rects(const std::vector<LogicalRect>& rects, double scale,
                                       PhysicalSize size) {
  // An unusable scale treats points as pixels.
  if (!std::isfinite(scale) || scale <= 0) {
    scale = 1;
  }
  std::vector<PhysicalRect> out;
  for (const LogicalRect& rect : rects) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height) || rect.width <= 0 || rect.height <= 0) {
      continue;
    }
    // Clamping before the integer casts also collapses a rectangle wholly outside the window to
    // zero extent, which the check below drops.
    const auto clamp = [](double value, std::uint32_t limit) {
      return std::clamp(value, 0.0, static_cast<double>(limit));
    };
    // At scale 1.5, x 1 and width 3 span 1.5 to 6, giving left 1 and right 6.
    const double left = clamp(std::floor(rect.x * scale), size.width);
    const double top = clamp(std::floor(rect.y * scale), size.height);
    const double right = clamp(std::ceil((rect.x + rect.width) * scale), size.width);
    const double bottom = clamp(std::ceil((rect.y + rect.height) * scale), size.height);
    if (right <= left || bottom <= top) {
      continue;
    }
    out.push_back({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::uint32_t>(right - left),
                   static_cast<std::uint32_t>(bottom - top)});
  }
  return out;
}

} // namespace zorlan::platform
