// The pet window's size and stage from the scale and the skill menu and tutorial flags.

#include "state_helpers.h"
#include "windows/pet_window_layout.h"

#include <gtest/gtest.h>
#include <limits>

namespace zorlan::windows {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The four combinations of the skill menu and tutorial flags.
enum class Mode { Plain, Menu, Tutorial, Both };

PetWindowLayout layout_in(Mode mode, double scale) {
  return pet_window_layout(scale, mode == Mode::Menu || mode == Mode::Both,
                           mode == Mode::Tutorial || mode == Mode::Both);
}

// EXPECT_DOUBLE_EQ allows a few units in the last place, so a product such as 292 * 1.8 may be
// compared with the literal 525.6.
void expect_layout(const PetWindowLayout& got, const PetWindowLayout& want) {
  EXPECT_DOUBLE_EQ(got.width, want.width);
  EXPECT_DOUBLE_EQ(got.height, want.height);
  EXPECT_DOUBLE_EQ(got.stage_x, want.stage_x);
  EXPECT_DOUBLE_EQ(got.stage_y, want.stage_y);
  EXPECT_DOUBLE_EQ(got.stage_width, want.stage_width);
  EXPECT_DOUBLE_EQ(got.stage_height, want.stage_height);
}

// Finite scales are held between 0.25 and 1.8, so 0.1 gives the values of 0.25 and 2.5 those of
// 1.8. NaN and both infinities count as 1, not as the nearest limit. The window is at least 292
// wide with the stage centred when smaller: (292 - 73) / 2 = 109.5. The menu's margins scale but
// do not drop below the plain ones: at 0.5, x is the larger of 58 and 73, and y the larger of 170
// and 88.
TEST(PetWindowLayout, WorkedValues) {
  const struct {
    Mode mode;
    double scale;
    PetWindowLayout want; // width, height, stage x, stage y, side, side
  } cases[] = {
      {Mode::Plain, 1, {292, 380, 0, 88, 292, 292}},
      {Mode::Plain, kNaN, {292, 380, 0, 88, 292, 292}},
      {Mode::Plain, -kInf, {292, 380, 0, 88, 292, 292}},
      {Mode::Plain, 0.5, {292, 234, 73, 88, 146, 146}},
      {Mode::Plain, 0.25, {292, 161, 109.5, 88, 73, 73}},
      {Mode::Plain, 0.1, {292, 161, 109.5, 88, 73, 73}},
      {Mode::Plain, 1.8, {525.6, 613.6, 0, 88, 525.6, 525.6}},
      {Mode::Plain, 2.5, {525.6, 613.6, 0, 88, 525.6, 525.6}},
      {Mode::Menu, 1, {408, 632, 116, 340, 292, 292}},
      {Mode::Menu, kInf, {408, 632, 116, 340, 292, 292}},
      {Mode::Menu, 0.5, {292, 316, 73, 170, 146, 146}},
      // At the smallest scale the menu adds nothing to the plain layout.
      {Mode::Menu, 0.25, {292, 161, 109.5, 88, 73, 73}},
      {Mode::Menu, 1.8, {734.4, 1137.6, 208.8, 612, 525.6, 525.6}},
      {Mode::Tutorial, 1, {292, 380, 0, 88, 292, 292}},
      {Mode::Tutorial, 0.5, {292, 234, 73, 88, 146, 146}},
      {Mode::Tutorial, 0.25, {292, 214, 109.5, 141, 73, 73}},
      {Mode::Tutorial, 1.8, {525.6, 613.6, 0, 88, 525.6, 525.6}},
      {Mode::Tutorial, kNaN, {292, 380, 0, 88, 292, 292}},
      {Mode::Both, 0.5, {292, 316, 73, 170, 146, 146}},
      {Mode::Both, 1, {408, 632, 116, 340, 292, 292}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " scale " << c.scale);
    const PetWindowLayout got = layout_in(c.mode, c.scale);
    expect_layout(got, c.want);
  }
}

// The sweep starts below the smallest scale and runs past the largest, so the clamped ends are
// covered as well. The 1e-9 slack absorbs rounding in the sums.
TEST(PetWindowLayout, TheStageAlwaysSitsOnTheWindowsBottomEdgeInsideItsWidth) {
  for (Mode mode : {Mode::Plain, Mode::Menu, Mode::Tutorial}) {
    for (double scale = 0.2; scale <= 1.9; scale += 0.05) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << " " << scale);
      const PetWindowLayout l = layout_in(mode, scale);
      EXPECT_DOUBLE_EQ(l.stage_width, l.stage_height);
      EXPECT_LE(l.stage_x + l.stage_width, l.width + 1e-9);
      EXPECT_GE(l.stage_x, 0);
      EXPECT_NEAR(l.stage_y + l.stage_height, l.height, 1e-9);
    }
  }
}

// Holds an AppState whose settings carry the given pet scale from construction on, with no
// application or desktop around it.
struct LayoutState {
  explicit LayoutState(double pet_scale)
      : state([&] {
          app::Settings s;
          s.pet_scale = pet_scale;
          return s;
        }()) {}
  app::AppState state;
};

// Shows which scale applies. A stored tutorial scale replaces the pet's 0.5 as long as the menu is
// closed, even when the tutorial is closed too: 1.8 then gives a width of 525.6. With the menu
// open, or nothing stored, the pet's own scale counts.
TEST(CurrentPetWindowLayout, ReadsTheScaleAndTheFlagsInForce) {
  const struct {
    const char* name;
    bool menu;
    bool tutorial;
    std::optional<double> tutorial_scale;
    PetWindowLayout want; // with petScale 0.5
  } cases[] = {
      {"plain", false, false, std::nullopt, {292, 234, 73, 88, 146, 146}},
      {"plain at a kept tutorial scale", false, false, 1.8, {525.6, 613.6, 0, 88, 525.6, 525.6}},
      {"tutorial at its own scale", false, true, 0.25, {292, 214, 109.5, 141, 73, 73}},
      {"tutorial without a stored scale", false, true, std::nullopt, {292, 234, 73, 88, 146, 146}},
      {"menu ignores a stored tutorial scale", true, false, 1.0, {292, 316, 73, 170, 146, 146}},
      {"menu and tutorial: the menu at the pet's scale",
       true,
       true,
       1.0,
       {292, 316, 73, 170, 146, 146}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state per case, so flags and a stored scale do not carry over.
    LayoutState s(0.5);
    s.state.skill_menu_open = c.menu;
    s.state.skill_tutorial_open = c.tutorial;
    **s.state.skill_tutorial_pet_scale.lock() = c.tutorial_scale;
    auto layout = current_pet_window_layout(s.state);
    ASSERT_TRUE(layout.ok()) << layout.error();
    expect_layout(*layout, c.want);
  }
}

TEST(CurrentPetWindowLayout, APoisonedSettingsOrTutorialScaleLockFails) {
  LayoutState settings_poisoned(1);
  test::poison(settings_poisoned.state.settings);
  auto failed = current_pet_window_layout(settings_poisoned.state);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), core::kPoisonedLock);

  // The tutorial scale's lock matters even though this test opens no tutorial, because a stored
  // scale can apply without one.
  LayoutState scale_poisoned(1);
  test::poison(scale_poisoned.state.skill_tutorial_pet_scale);
  failed = current_pet_window_layout(scale_poisoned.state);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), core::kPoisonedLock);
  // The failed read reports the poison and leaves it in place, so later readers see it too.
  EXPECT_TRUE(scale_poisoned.state.skill_tutorial_pet_scale.is_poisoned());
}

} // namespace
} // namespace zorlan::windows
