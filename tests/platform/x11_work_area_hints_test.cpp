// Work areas from an X11 desktop's struts and work-area hints, for the monitor layouts users
// have: monitors of different sizes side by side or stacked, panels on one of them.

#include "platform/x11_work_area_hints.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace zorlan::platform {

// Failures name the rectangles instead of dumping their bytes.
void PrintTo(const PhysicalRect& rect, std::ostream* out) {
  *out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
}

namespace {

constexpr std::uint32_t kWhole = 0xFFFFFFFFU;

// A 1920 × 1080 monitor on the left and a 1280 × 1024 one on its right, tops aligned: the root
// window is 3200 × 1080 and the right monitor does not reach its bottom edge.
const PhysicalRect kLeft{0, 0, 1920, 1080};
const PhysicalRect kRight{1920, 0, 1280, 1024};
const PhysicalSize kSideBySide{3200, 1080};

// 1920 × 1080 above 1920 × 1080: the root is 1920 × 2160.
const PhysicalRect kUpper{0, 0, 1920, 1080};
const PhysicalRect kLower{0, 1080, 1920, 1080};

WindowStrut bottom(std::uint32_t depth, std::uint32_t first_x, std::uint32_t last_x) {
  WindowStrut strut;
  strut.bottom = depth;
  strut.bottom_start_x = first_x;
  strut.bottom_end_x = last_x;
  return strut;
}

WindowStrut top(std::uint32_t depth, std::uint32_t first_x, std::uint32_t last_x) {
  WindowStrut strut;
  strut.top = depth;
  strut.top_start_x = first_x;
  strut.top_end_x = last_x;
  return strut;
}

WindowStrut left(std::uint32_t depth, std::uint32_t first_y, std::uint32_t last_y) {
  WindowStrut strut;
  strut.left = depth;
  strut.left_start_y = first_y;
  strut.left_end_y = last_y;
  return strut;
}

WindowStrut right(std::uint32_t depth, std::uint32_t first_y, std::uint32_t last_y) {
  WindowStrut strut;
  strut.right = depth;
  strut.right_start_y = first_y;
  strut.right_end_y = last_y;
  return strut;
}

// As _NET_WM_STRUT gives it: whole edges.
WindowStrut full(std::uint32_t l, std::uint32_t r, std::uint32_t t, std::uint32_t b) {
  const std::uint32_t items[] = {l, r, t, b};
  return *window_strut({}, items);
}

TEST(X11WorkAreaHints, StrutsReachOnlyTheMonitorsTheirBandsOverlap) {
  const struct {
    std::string name;
    std::vector<PhysicalRect> monitors;
    X11WorkAreaHints hints;
    std::vector<PhysicalRect> expected;
  } cases[] = {
      {"a bottom panel on the left monitor leaves the right one alone",
       {kLeft, kRight},
       {kSideBySide, {bottom(40, 0, 1919)}, {}, {}},
       {{0, 0, 1920, 1040}, kRight}},
      // Measured from the root's bottom edge, 56 pixels below the right monitor.
      {"a bottom panel on the shorter right monitor counts from the root's bottom edge",
       {kLeft, kRight},
       {kSideBySide, {bottom(56 + 30, 1920, 3199)}, {}, {}},
       {kLeft, {1920, 0, 1280, 994}}},
      {"panels on both monitors, a right-hand one on the right",
       {kLeft, kRight},
       {kSideBySide, {bottom(40, 0, 1919), right(64, 0, 1023)}, {}, {}},
       {{0, 0, 1920, 1040}, {1920, 0, 1216, 1024}}},
      {"a left panel down the whole left edge",
       {kLeft, kRight},
       {kSideBySide, {left(48, 0, 1079)}, {}, {}},
       {{48, 0, 1872, 1080}, kRight}},
      // The band runs from the root's top through the whole upper monitor: it is the lower
      // monitor's panel and must not swallow the upper one.
      {"a top panel on the lower of two stacked monitors",
       {kUpper, kLower},
       {{1920, 2160}, {top(1080 + 32, 0, 1919)}, {}, {}},
       {kUpper, {0, 1112, 1920, 1048}}},
      {"a bottom panel on the lower of two stacked monitors",
       {kUpper, kLower},
       {{1920, 2160}, {bottom(40, 0, 1919)}, {}, {}},
       {kUpper, {0, 1080, 1920, 1040}}},
      // A wide monitor above a narrower one: its bottom edge is the root's only beyond x 1920,
      // where a panel there reserves 1080 + 40 pixels from the root's bottom.
      {"a bottom panel where a wide upper monitor overhangs a narrower lower one",
       {{0, 0, 2560, 1440}, {0, 1440, 1920, 1080}},
       {{2560, 2520}, {bottom(1080 + 40, 1920, 2559)}, {}, {}},
       {{0, 0, 2560, 1400}, {0, 1440, 1920, 1080}}},
      {"the panel of a monitor that is gone reaches nothing",
       {kLeft},
       {{1920, 1080}, {bottom(56 + 30, 1920, 3199)}, {}, {}},
       {kLeft}},
      {"_NET_WM_STRUT spans the whole bottom edge but stops short of the right monitor",
       {kLeft, kRight},
       {kSideBySide, {full(0, 0, 0, 40)}, {}, {}},
       {{0, 0, 1920, 1040}, kRight}},
      {"a deeper _NET_WM_STRUT reaches the right monitor too",
       {kLeft, kRight},
       {kSideBySide, {full(0, 0, 0, 80)}, {}, {}},
       {{0, 0, 1920, 1000}, {1920, 0, 1280, 1000}}},
      {"a strut deeper than the monitor is ignored, the others still count",
       {kLeft},
       {{1920, 1080}, {bottom(2000, 0, 1919), left(48, 0, 1079)}, {}, {}},
       {{48, 0, 1872, 1080}}},
      {"struts that together would leave nothing leave what the first left",
       {kLeft},
       {{1920, 1080}, {left(1000, 0, 1079), right(1000, 0, 1079)}, {}, {}},
       {{1000, 0, 920, 1080}}},
      {"a stretch that ends before it starts reserves nothing",
       {kLeft},
       {{1920, 1080}, {bottom(40, 1919, 0)}, {}, {}},
       {kLeft}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(x11_monitor_work_areas(c.monitors, c.hints), c.expected);
  }
}

TEST(X11WorkAreaHints, TheWindowManagersOwnAreasComeFirst) {
  X11WorkAreaHints hints{kSideBySide, {bottom(40, 0, 1919)}, {}, {}};
  // Listed in another order than the monitors, and one reaching past its monitor.
  hints.monitor_areas = {{1920, 0, 1280, 1000}, {0, 27, 2000, 1053}};
  EXPECT_EQ(x11_monitor_work_areas(std::vector{kLeft, kRight}, hints),
            (std::vector<PhysicalRect>{{0, 27, 1920, 1053}, {1920, 0, 1280, 1000}}));

  // A monitor the list does not cover yet (just plugged in) falls back to the struts.
  const PhysicalRect third{3200, 0, 1024, 768};
  hints.root = {4224, 1080};
  hints.struts = {bottom(1080 - 768 + 24, 3200, 4223)};
  EXPECT_EQ(x11_monitor_work_areas(std::vector{kLeft, kRight, third}, hints),
            (std::vector<PhysicalRect>{
                {0, 27, 1920, 1053}, {1920, 0, 1280, 1000}, {3200, 0, 1024, 744}}));
}

TEST(X11WorkAreaHints, TheDesktopsSingleWorkAreaCountsOnlyWithOneMonitor) {
  X11WorkAreaHints hints{kSideBySide, {}, {}, PhysicalRect{0, 32, 3200, 1048}};
  EXPECT_EQ(x11_monitor_work_areas(std::vector{kLeft, kRight}, hints),
            (std::vector{kLeft, kRight}));

  hints.root = {1920, 1080};
  EXPECT_EQ(x11_monitor_work_areas(std::vector{kLeft}, hints),
            (std::vector<PhysicalRect>{{0, 32, 1920, 1048}}));
  hints.struts = {bottom(40, 0, 1919)};
  EXPECT_EQ(x11_monitor_work_areas(std::vector{kLeft}, hints),
            (std::vector<PhysicalRect>{{0, 32, 1920, 1008}}));
  // One that misses the monitor (left over from another layout) is no reason to lose it.
  hints.desktop_area = PhysicalRect{1920, 0, 1280, 1024};
  EXPECT_EQ(x11_monitor_work_areas(std::vector{kLeft}, hints),
            (std::vector<PhysicalRect>{{0, 0, 1920, 1040}}));
}

TEST(X11WorkAreaHints, ReadsStrutsFromEitherProperty) {
  const std::uint32_t partial[] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1919};
  const std::uint32_t old_style[] = {0, 0, 32, 0};
  EXPECT_EQ(window_strut(partial, old_style), bottom(40, 0, 1919)) << "the partial one wins";
  EXPECT_EQ(window_strut(std::span(partial).first(11), old_style),
            WindowStrut({0, 0, 32, 0, 0, kWhole, 0, kWhole, 0, kWhole, 0, kWhole}))
      << "a short partial strut is not one";
  EXPECT_EQ(window_strut({}, std::span(old_style).first(3)), std::nullopt);
  const std::uint32_t nothing[12] = {};
  EXPECT_EQ(window_strut(nothing, old_style), std::nullopt) << "a partial strut of zeros wins too";
}

TEST(X11WorkAreaHints, ReadsTheWindowManagersAreaLists) {
  // Two monitors, the second with an empty area, and a position left of the origin.
  const std::uint32_t areas[] = {0xFFFFFF00U, 27, 1920, 1053, 1920, 0, 0, 1024};
  EXPECT_EQ(monitor_work_area_list(areas), (std::vector<PhysicalRect>{{-256, 27, 1920, 1053}}));
  EXPECT_TRUE(monitor_work_area_list(std::span(areas).first(7)).empty());

  const std::uint32_t desktops[] = {0, 32, 1920, 1048, 0, 0, 1920, 1040};
  EXPECT_EQ(desktop_work_area(desktops, 1), PhysicalRect(0, 0, 1920, 1040));
  EXPECT_EQ(desktop_work_area(desktops, 2), std::nullopt);
  EXPECT_EQ(desktop_work_area(std::span(desktops).first(3), 0), std::nullopt);
}

} // namespace
} // namespace zorlan::platform
