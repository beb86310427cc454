/*
 * Covers the two stages that turn a key action into a report: a keysym is first put into a class,
 * and a tracker then turns the class, the press or release and the repeat flag into a report or
 * nothing. Classification depends on the keysym alone, while the tracker remembers which Shift
 * keys are down, so its results depend on the order of calls.
 */
#include "platform/key_reports.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace zorlan::platform {
namespace {

TEST(KeyReportsTest, KeysymsAreClassedAsShiftSidesModifiersOrOtherKeys) {
  struct Case {
    std::uint32_t keysym;
    KeyClass expected;
    const char* name;
  };
  // The keysyms from 0xffe1 to 0xffee form one block, so the values just outside it, 0xffe0 and
  // 0xffef, are tested as `Other` to catch a range that is off by one. Three modifiers lie outside
  // the block and need their own match: 0xfe03, 0xff7e and 0xff7f. Scroll_Lock stays `Other`
  // although Num_Lock is a modifier.
  const Case cases[] = {
      {0xffe1, KeyClass::LeftShift, "Shift_L"},
      {0xffe2, KeyClass::RightShift, "Shift_R"},
      {0xffe3, KeyClass::Modifier, "Control_L"},
      {0xffe4, KeyClass::Modifier, "Control_R"},
      {0xffe5, KeyClass::Modifier, "Caps_Lock"},
      {0xffe6, KeyClass::Modifier, "Shift_Lock"},
      {0xffe7, KeyClass::Modifier, "Meta_L"},
      {0xffe9, KeyClass::Modifier, "Alt_L"},
      {0xffeb, KeyClass::Modifier, "Super_L"},
      {0xffee, KeyClass::Modifier, "Hyper_R"},
      {0xfe03, KeyClass::Modifier, "ISO_Level3_Shift (AltGr)"},
      {0xff7e, KeyClass::Modifier, "Mode_switch"},
      {0xff7f, KeyClass::Modifier, "Num_Lock"},
      {0x0061, KeyClass::Other, "a"},
      {0x0041, KeyClass::Other, "A"},
      {0xffef, KeyClass::Other, "just past Hyper_R"},
      {0xffe0, KeyClass::Other, "just before Shift_L"},
      {0xff0d, KeyClass::Other, "Return"},
      {0xff1b, KeyClass::Other, "Escape"},
      {0xff14, KeyClass::Other, "Scroll_Lock"},
      {0xffbe, KeyClass::Other, "F1"},
      {0x0000, KeyClass::Other, "NoSymbol"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_keysym(c.keysym), c.expected) << c.name;
  }
}

TEST(KeyReportsTest, ActionsBecomeReportsWithShiftReportedOnlyWhenItsStateChanges) {
  struct Step {
    KeyClass key;
    bool pressed;
    bool repeat;
    // In the expected reports the first number is 0 for a Shift press, 1 for a Shift release, 2
    // for another key's press and 3 for a modifier going either way. The second is 1 for the right
    // Shift, and the third is 1 for a repeated press. No value means that nothing is reported, as
    // for the release of an ordinary key.
    std::optional<KeyReport> expected;
  };
  using K = KeyClass;
  // One tracker through the whole sequence: the Shift state carries from row to row.
  const std::vector<Step> steps = {
      {K::LeftShift, true, false, KeyReport{0, 0, 0}},
      {K::LeftShift, true, true, std::nullopt}, // held: the repeat changes nothing
      {K::LeftShift, false, false, KeyReport{1, 0, 0}},
      {K::LeftShift, false, false, std::nullopt}, // a tool's second release
      {K::RightShift, true, false, KeyReport{0, 1, 0}},
      {K::LeftShift, true, false, KeyReport{0, 0, 0}}, // both held: each side on its own
      {K::RightShift, false, false, KeyReport{1, 1, 0}},
      {K::LeftShift, false, false, KeyReport{1, 0, 0}},
      {K::RightShift, false, false, std::nullopt},
      {K::Modifier, true, false, KeyReport{3, 0, 0}},
      {K::Modifier, false, false, KeyReport{3, 0, 0}},
      {K::Other, true, false, KeyReport{2, 0, 0}},
      {K::Other, true, true, KeyReport{2, 0, 1}},
      {K::Other, false, false, std::nullopt},
  };
  KeyReportTracker tracker;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // State carries over, so one wrong step can upset those after it; the lowest failing index is
    // the one to look at first.
    EXPECT_EQ(tracker.report(steps[i].key, steps[i].pressed, steps[i].repeat), steps[i].expected)
        << "step " << i;
  }
}

} // namespace
} // namespace zorlan::platform
