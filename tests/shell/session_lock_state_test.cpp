#include "shell/session_lock_state.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::shell {
namespace {

// Reports in order: 'S'/'s' the screen saver on/off, 'H'/'h' the login session's LockedHint
// true/false; and the lock ('L') and unlock ('U') codes delivered.
TEST(SessionLockState, DeliversOnlyTheReportsThatChangeTheState) {
  struct Case {
    std::string reports;
    std::string delivered;
  };
  const Case cases[] = {
      // The screen saver alone, on one or two interfaces: one lock, one unlock.
      {"SSss", "LU"},
      {"s", ""},
      {"sSsS", "LUL"},
      // The hint alone.
      {"HHhh", "LU"},
      {"h", ""},
      {"HhH", "LUL"},
      // Once the hint is known the screen saver changes nothing, either way.
      {"hS", ""},
      {"HsS", "L"},
      {"HShs", "LU"},
      // A lock the screen saver reported before the hint was known gives way to the hint.
      {"Sh", "LU"},
      {"SH", "L"},
      {"ShS", "LU"},
  };
  for (const Case& c : cases) {
    SessionLockState state;
    std::string delivered;
    for (const char report : c.reports) {
      const bool on = report == 'S' || report == 'H';
      const bool changed = report == 'S' || report == 's' ? state.report_screen_saver(on)
                                                          : state.report_locked_hint(on);
      if (changed) {
        delivered += on ? 'L' : 'U';
      }
    }
    EXPECT_EQ(delivered, c.delivered) << c.reports;
    EXPECT_EQ(state.locked(), !c.delivered.empty() && c.delivered.back() == 'L') << c.reports;
    EXPECT_EQ(state.follows_locked_hint(), c.reports.find_first_of("Hh") != std::string::npos)
        << c.reports;
  }
}

} // namespace
} // namespace zorlan::shell
