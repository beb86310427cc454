/*
 * Replays scripted sequences of key reports against a DoubleShift on a manual clock and checks
 * after which report the shortcut request goes out. Each table row gives its reports with absolute
 * times; play turns these into clock steps, feeds the reports in order and notices a recognition
 * by a rise in the number of emitted requests. The rows share one fixture and so one emitter,
 * while each gets a new detector. The last test puts a KeyReportTracker in front of the detector,
 * to show which releases reach it.
 */
#include "app/app_state.h"
#include "platform/key_reports.h"
#include "skills/double_shift.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::skills {
namespace {

using test::AppFixture;

// One key report at a time on the manual clock: time in ms since the first report, the monitor's
// kind and side.
struct Report {
  // Must not fall from one report to the next: play subtracts the previous time from it in
  // unsigned arithmetic, so a smaller value would wrap to a huge clock step.
  std::uint64_t at_ms;
  std::uint32_t kind;
  // Zero equals kLeft, so a row that names no side is about the left Shift throughout.
  std::uint32_t side = 0;
};

constexpr std::uint32_t kDown = 0;
constexpr std::uint32_t kUp = 1;
constexpr std::uint32_t kKey = 2;
constexpr std::uint32_t kModifier = 3;
constexpr std::uint32_t kReset = 4;
constexpr std::uint32_t kLeft = 0;
constexpr std::uint32_t kRight = 1;

struct Case {
  const char* name;
  std::vector<Report> reports;
  // The indices of the reports after which a pair was recognised.
  std::vector<std::size_t> recognised_at;
};

class DoubleShiftDetectorTest : public ::testing::Test {
protected:
  DoubleShiftDetectorTest() { f.manage(app::Settings{}); }

  // Plays the reports on a fresh detector; the indices where "ask://shortcut-requested" went out.
  std::vector<std::size_t> play(const std::vector<Report>& reports) {
    DoubleShift shortcut(f.clock_, [] { return false; });
    shortcut.attach(f.app());
    std::uint64_t now = 0;
    std::vector<std::size_t> recognised;
    std::size_t seen = shortcut_requests(); // the cases share one emitter
    for (std::size_t i = 0; i < reports.size(); ++i) {
      // Times 0, 80, 200 and 300 become steps of 0, 80, 120 and 100 ms. The clock is not set back
      // between rows, so what counts for the detector is the distance between reports.
      f.clock_.advance(std::chrono::milliseconds(reports[i].at_ms - now));
      now = reports[i].at_ms;
      shortcut.handle_event(reports[i].kind, reports[i].side, 0);
      const std::size_t requests = shortcut_requests();
      if (requests != seen) {
        recognised.push_back(i);
        seen = requests;
      }
    }
    return recognised;
  }

  // Walks the full event list on each call, so the result is a running total for the fixture. The
  // label and payload checks are non-fatal, and a wrong event is still counted.
  std::size_t shortcut_requests() {
    std::size_t n = 0;
    for (const auto& event : f.emitter_.events()) {
      if (event.event == kShortcutRequestedEvent) {
        EXPECT_EQ(event.label, "main");
        EXPECT_EQ(event.payload, "null");
        ++n;
      }
    }
    return n;
  }

  AppFixture f;
};

// The limit runs from the first press to the second release: 0 to 400 passes, 0 to 401 does not.
// After that late release the press at 200 is spent too; otherwise 200 to 560, a span of 360 ms,
// would count as a pair. The next press, at 501, starts afresh and pairs with the release at 700,
// which is index 7.
TEST_F(DoubleShiftDetectorTest, RecognisesPairsWhoseSecondReleaseComesWithin400Ms) {
  const Case cases[] = {
      {"down 0, up 80, down 200, up 300", {{0, kDown}, {80, kUp}, {200, kDown}, {300, kUp}}, {3}},
      {"left then right",
       {{0, kDown, kLeft}, {50, kUp, kLeft}, {100, kDown, kRight}, {150, kUp, kRight}},
       {3}},
      {"second release at exactly 400", {{0, kDown}, {100, kUp}, {200, kDown}, {400, kUp}}, {3}},
      {"second release at 401, a third press 100 ms later starts a new pair",
       {{0, kDown},
        {100, kUp},
        {200, kDown},
        {401, kUp},
        {501, kDown},
        {560, kUp},
        {620, kDown},
        {700, kUp}},
       {7}},
      {"the late pair's second press does not pair with the next one",
       {{0, kDown}, {100, kUp}, {200, kDown}, {401, kUp}, {501, kDown}, {560, kUp}},
       {}},
      {"Shift, A, Shift, Shift: typing a capital cancels the pair",
       {{0, kDown}, {20, kKey}, {40, kUp}, {100, kDown}, {150, kUp}},
       {}},
      {"both Shifts held, then released",
       {{0, kDown, kLeft}, {50, kDown, kRight}, {100, kUp, kRight}, {150, kUp, kLeft}},
       {}},
      {"Caps Lock, Ctrl or Alt between the presses",
       {{0, kDown}, {50, kUp}, {80, kModifier}, {100, kDown}, {150, kUp}},
       {}},
      {"Ctrl held through both presses (its change came before the first)",
       {{0, kModifier}, {10, kDown}, {50, kUp}, {100, kDown}, {150, kUp}, {300, kModifier}},
       {4}},
      {"a reset between the presses",
       {{0, kDown}, {50, kUp}, {80, kReset}, {100, kDown}, {150, kUp}},
       {}},
      {"an unknown kind counts as a reset",
       {{0, kDown}, {50, kUp}, {80, 9}, {100, kDown}, {150, kUp}},
       {}},
      {"three quick presses: the third begins a new pair",
       {{0, kDown},
        {40, kUp},
        {80, kDown},
        {120, kUp},
        {160, kDown},
        {200, kUp},
        {240, kDown},
        {280, kUp}},
       {3, 7}},
      {"a release that does not match the held side",
       {{0, kDown, kLeft}, {50, kUp, kLeft}, {100, kDown, kLeft}, {150, kUp, kRight}},
       {}},
      {"an extra release before a pair is ignored by the detector",
       {{0, kUp}, {10, kDown}, {50, kUp}, {100, kDown}, {150, kUp}},
       {4}},
      {"a second press long after the first starts over",
       {{0, kDown}, {50, kUp}, {1000, kDown}, {1050, kUp}, {1100, kDown}, {1150, kUp}},
       {5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play(c.reports), c.recognised_at) << c.name;
  }
}

// A tool that sends each Shift release twice must not end the pair it belongs to: the
// monitor's tracking drops the second release before the detector sees it.
TEST_F(DoubleShiftDetectorTest, ARepeatedReleaseDroppedByTheMonitorKeepsThePair) {
  DoubleShift shortcut(f.clock_, [] { return false; });
  shortcut.attach(f.app());
  platform::KeyReportTracker tracker;
  const std::pair<bool, std::uint64_t> actions[] = {{true, 0},   {false, 30},  {false, 31},
                                                    {true, 100}, {false, 130}, {false, 131}};
  std::uint64_t now = 0;
  for (const auto& [pressed, at] : actions) {
    f.clock_.advance(std::chrono::milliseconds(at - now));
    now = at;
    // The tracker gives no report for the repeated releases at 31 and 131, so the detector sees
    // four reports, at 0, 30, 100 and 130, and the pair completes after 130 ms.
    if (auto report = tracker.report(platform::KeyClass::LeftShift, pressed, false)) {
      shortcut.handle_event(report->kind, report->side, report->flag);
    }
  }
  EXPECT_EQ(shortcut_requests(), 1U);
}

} // namespace
} // namespace zorlan::skills
