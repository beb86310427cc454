/*
 * Runs the Ask window's frame commands on the fake desktop: setting and reading the frame,
 * dragging an edge, and expanding over the monitor and back. The tests hand the commands the
 * fixture's context and then read the fake window. The panel mode kept in the settings picks the
 * minimum height, 233 for the bar and 609 for the panel. Expanding stores the earlier frame in
 * expand_restore, and collapsing uses it up.
 */
#include "ask/ask_frame.h"
#include "ask/ask_panel_mode.h"
#include "ask_panel_fixture.h"
#include "platform/window_edge_resize.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::ask {
namespace {

using platform::LogicalSize;
using platform::PhysicalPosition;
using test::AskPanelFixture;

// Records what the command asks of the desktop's edge resize.
class RecordingEdgeResize final : public platform::WindowEdgeResize {
public:
  struct Request {
    std::string label;
    std::uint8_t mask;
    double min_width;
    double min_height;
  };
  std::vector<Request> requests;
  // No test here sets this, so the command has to succeed on a false answer.
  bool tracked = false;
  bool track_window_edge_resize(std::string_view label, std::uint8_t mask, double min_width,
                                double min_height) override {
    // The label arrives as a view, so it is copied to outlive the call.
    requests.push_back({std::string(label), mask, min_width, min_height});
    return tracked;
  }
};

// 100 x 100 is below both minimums, so the size becomes 390 x 233 or 390 x 609. The position is
// off the 1920 x 1080 screen and must still come back as given.
TEST(AskWindowFrame, SetKeepsTheModesMinimumsAndDoesNotClampThePosition) {
  for (const bool panel : {false, true}) {
    SCOPED_TRACE(panel);
    AskPanelFixture f;
    f.set_panel_mode(panel);
    ASSERT_TRUE(set_ask_window_frame(f.context(), "ask", -300, 2000, 100, 100).ok());
    EXPECT_EQ(f.ask_window().size, (LogicalSize{390, panel ? 609.0 : 233.0}));
    EXPECT_EQ(f.ask_window().position, (PhysicalPosition{-300, 2000}));
  }
}

// One number at a time is bad while the other three stay valid, so a check that missed a field
// would show. The empty change log means the refusal comes before any window call.
TEST(AskWindowFrame, SetRefusesNumbersThatAreNotFinite) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (std::size_t field = 0; field < 4; ++field) {
    for (const double value : bad) {
      SCOPED_TRACE(testing::Message() << field << " " << value);
      AskPanelFixture f;
      double numbers[] = {10, 20, 500, 700};
      numbers[field] = value;
      auto set =
          set_ask_window_frame(f.context(), "ask", numbers[0], numbers[1], numbers[2], numbers[3]);
      ASSERT_FALSE(set.ok());
      EXPECT_EQ(set.error(), kFrameNotFinite);
      EXPECT_TRUE(f.desktop_.changes().empty());
    }
  }
}

// The position is held in pixels and answered in points: at 2x, 1001 / 2 is 500.5 and 400 / 2 is
// 200. The fake window's size is already in points.
TEST(AskWindowFrame, GetAnswersPointsWithTheModesMinimums) {
  AskPanelFixture f(true);
  f.ask_window().position = {1001, 400};
  f.ask_window().size = {390, 233};
  EXPECT_EQ(*get_ask_window_frame(f.context(), "ask"),
            R"({"x":500.5,"y":200.0,"width":390.0,"height":233.0,"min_width":390.0,)"
            R"("min_height":233.0})");
  f.set_panel_mode(true);
  EXPECT_NE(get_ask_window_frame(f.context(), "ask")->find(R"("min_height":609.0)"),
            std::string::npos);
  EXPECT_EQ(get_ask_window_frame(f.context(), "main").error(), kFrameCallerRefusal);
}

TEST(AskEdgeResize, MapsTheFiveDirectionsAndRefusesAnyOther) {
  AskPanelFixture f;
  RecordingEdgeResize resize;
  // The mask adds up bits: west 1, east 2, south 4, so south-west is 4 + 1 = 5 and south-east 4 +
  // 2 = 6.
  const std::pair<const char*, std::uint8_t> accepted[] = {
      {"west", 1}, {"east", 2}, {"south", 4}, {"south-west", 5}, {"south-east", 6}};
  for (const auto& [direction, mask] : accepted) {
    SCOPED_TRACE(direction);
    resize.requests.clear();
    // Whether a drag happened or not, the command answers success once it is over.
    ASSERT_TRUE(begin_ask_edge_resize(f.context(), "ask", direction, resize).ok());
    ASSERT_EQ(resize.requests.size(), 1U);
    EXPECT_EQ(resize.requests[0].label, "ask");
    EXPECT_EQ(resize.requests[0].mask, mask);
    EXPECT_EQ(resize.requests[0].min_width, 390);
    EXPECT_EQ(resize.requests[0].min_height, 233);
  }
  resize.requests.clear();
  // The match is exact: a capital letter or a trailing space is enough to be refused, and the
  // error repeats the text as it came.
  for (const char* refused : {"north", "South", "", "south-west ", "north-east"}) {
    SCOPED_TRACE(refused);
    auto begun = begin_ask_edge_resize(f.context(), "ask", refused, resize);
    ASSERT_FALSE(begun.ok());
    EXPECT_EQ(begun.error(), std::string("Unsupported Ask resize edge: ") + refused);
  }
  EXPECT_TRUE(resize.requests.empty());
  EXPECT_EQ(begin_ask_edge_resize(f.context(), "main", "east", resize).error(),
            kEdgeResizeCallerRefusal);
  f.set_panel_mode(true);
  ASSERT_TRUE(begin_ask_edge_resize(f.context(), "ask", "south", resize).ok());
  EXPECT_EQ(resize.requests.back().min_height, 609) << "the panel's minimum";
}

// The work area starts 28 pixels down, so the height is 1080 - 28 = 1052, which runs past the work
// area's bottom at 1040 to the monitor's own.
TEST(AskExpansion, CoversTheMonitorAndRestoresTheFrameFromBeforeTheFirstExpansion) {
  AskPanelFixture f;
  f.desktop_.set_monitors({test::monitor("screen", {0, 0, 1920, 1080}, {0, 28, 1920, 1012})});
  f.ask_window().position = {300, 200};
  f.ask_window().size = {500, 650};
  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", true).ok());
  EXPECT_EQ(f.ask_window().position, (PhysicalPosition{0, 28}));
  EXPECT_EQ(f.ask_window().size, (LogicalSize{1920, 1052}));
  EXPECT_EQ(f.ask_window().level, platform::WindowLevel::raised_on_top);
  // A second expansion must not save the expanded frame over the first one, or collapsing would
  // bring back 1920 x 1052.
  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", true).ok());
  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", false).ok());
  EXPECT_EQ(f.ask_window().position, (PhysicalPosition{300, 200}));
  EXPECT_EQ(f.ask_window().size, (LogicalSize{500, 650}));
  EXPECT_EQ(f.ask_window().level, platform::WindowLevel::on_top);
  EXPECT_FALSE(f.saved_frame().has_value());
}

// The level starts as normal because a collapse that did its usual work would set on_top and so
// show up.
TEST(AskExpansion, CollapsingWithoutAnExpansionChangesNothingNotEvenTheLevel) {
  AskPanelFixture f;
  f.ask_window().level = platform::WindowLevel::normal;
  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", false).ok());
  EXPECT_TRUE(f.desktop_.changes().empty());
  EXPECT_EQ(set_ask_window_expanded(f.context(), "pet", true).error(), kExpandCallerRefusal);
}

TEST(AskExpansion, WithoutAMonitorItFailsAndSavesNothing) {
  AskPanelFixture f;
  f.ask_window().position = {9000, 9000};
  auto expanded = set_ask_window_expanded(f.context(), "ask", true);
  ASSERT_FALSE(expanded.ok());
  EXPECT_EQ(expanded.error(), kNoMonitor);
  EXPECT_FALSE(f.saved_frame().has_value());
  EXPECT_TRUE(f.desktop_.changes().empty());
  // The window is still off the monitor, so this error also shows that the poisoned lock is
  // reported ahead of the missing monitor.
  test::poison(f.ask_.expand_restore);
  EXPECT_EQ(set_ask_window_expanded(f.context(), "ask", true).error(), kExpandStatePoisoned);
}

} // namespace
} // namespace zorlan::ask
