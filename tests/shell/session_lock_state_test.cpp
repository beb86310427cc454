#include "shell/session_lock_state.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::shell {
namespace {

// Reports in order ('L' lock, 'U' unlock) and the ones that are delivered.
TEST(SessionLockState, DeliversOnlyTheReportsThatChangeTheState) {
  struct Case {
    std::string reports;
    std::string delivered;
  };
  const Case cases[] = {
      // Logind and the screen saver both announce one lock, then both its end.
      {"LLUU", "LU"},
      // The session starts unlocked: an unlock first is nothing new.
      {"U", ""},
      {"UL", "L"},
      // Locked again after an unlock: a new lock.
      {"LULU", "LULU"},
      {"LLLULLU", "LULU"},
  };
  for (const Case& c : cases) {
    SessionLockState state;
    std::string delivered;
    for (const char report : c.reports) {
      if (state.report(report == 'L')) {
        delivered += report;
      }
    }
    EXPECT_EQ(delivered, c.delivered) << c.reports;
    EXPECT_EQ(state.locked(), !c.delivered.empty() && c.delivered.back() == 'L') << c.reports;
  }
}

} // namespace
} // namespace zorlan::shell
