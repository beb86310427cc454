// Which window counts as the one the user works in, over the fake desktop's window list.

#include "platform/frontmost_window.h"
#include "support/fake_desktop.h"

#include <gtest/gtest.h>

namespace zorlan::platform {
namespace {

// Facts not set here keep their defaults, so a test can spoil one property and know that it alone
// decides the answer.
TopLevelWindowFacts window_at(PhysicalRect rect, std::vector<std::string> types = {"normal"}) {
  TopLevelWindowFacts w;
  w.rect = rect;
  w.types = std::move(types);
  return w;
}

FrontmostWindowBounds frontmost(test::FakeDesktop& desktop, std::size_t active) {
  // The index refers to `top_levels` and stays set after the call, so a later direct query still
  // sees it.
  desktop.active_top_level = active;
  return desktop.frontmost_window_bounds();
}

TEST(FrontmostWindow, OnlyAnOrdinaryVisibleWindowCounts) {
  test::FakeDesktop desktop;
  TopLevelWindowFacts transparent = window_at({0, 0, 300, 200});
  transparent.opacity = 0;
  TopLevelWindowFacts hidden = window_at({0, 0, 300, 200});
  hidden.hidden = true;
  TopLevelWindowFacts unmapped = window_at({0, 0, 300, 200});
  unmapped.viewable = false;
  // Each entry has a single reason to be refused. Zero height and zero width are separate entries
  // because either one alone must be enough.
  desktop.top_levels = {
      window_at({0, 0, 300, 200}, {"menu"}),   window_at({0, 0, 300, 200}, {"dock"}),
      window_at({0, 0, 300, 200}, {"desktop"}), window_at({0, 0, 300, 200}, {"tooltip"}),
      transparent,                              window_at({0, 0, 300, 0}),
      window_at({0, 0, 0, 200}),                hidden,
      unmapped,
  };
  for (std::size_t i = 0; i < desktop.top_levels.size(); ++i) {
    SCOPED_TRACE(i);
    // Comparing with a default value checks more than `found`: a refused window must not leak its
    // position or size.
    EXPECT_EQ(frontmost(desktop, i), FrontmostWindowBounds{});
  }
  desktop.active_top_level.reset();
  EXPECT_EQ(desktop.frontmost_window_bounds(), FrontmostWindowBounds{}) << "no active window";
}

TEST(FrontmostWindow, AnswersTheActiveNormalWindowBehindAPaletteWithItsFrameInPoints) {
  test::FakeDesktop desktop;
  TopLevelWindowFacts normal = window_at({104, 230, 800, 600});
  normal.frame = FrameExtents{4, 4, 30, 4};
  normal.opacity = 0xFFFFFFFFU;
  desktop.top_levels = {window_at({120, 240, 200, 300}, {"utility"}), normal};
  // The frame is added around the window's own rectangle: x is 104 - 4 = 100, y is 230 - 30 = 200,
  // width is 800 + 4 + 4 = 808 and height is 600 + 30 + 4 = 634.
  EXPECT_EQ(frontmost(desktop, 1), (FrontmostWindowBounds{true, 100, 200, 808, 634}));
  EXPECT_EQ(frontmost(desktop, 0), FrontmostWindowBounds{}) << "the palette itself never counts";

  // Position and size are both divided by the scale, after the frame is added: 808 / 2 = 404 and
  // 634 / 2 = 317.
  desktop.top_levels[1].scale_factor = 2;
  EXPECT_EQ(frontmost(desktop, 1), (FrontmostWindowBounds{true, 50, 100, 404, 317}));

  // A dialog and a window of no declared type count too; the first declared type decides.
  desktop.top_levels = {window_at({0, 0, 10, 10}, {"dialog"}), window_at({0, 0, 10, 10}, {}),
                        window_at({0, 0, 10, 10}, {"utility", "normal"})};
  EXPECT_TRUE(frontmost(desktop, 0).found);
  EXPECT_TRUE(frontmost(desktop, 1).found);
  // `utility` comes first here, so the `normal` after it does not rescue the window.
  EXPECT_FALSE(frontmost(desktop, 2).found);
}

} // namespace
} // namespace zorlan::platform
