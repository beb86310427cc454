#include "shell/session_lock_state.h"

namespace zorlan::shell {

bool SessionLockState::report_screen_saver(bool active) {
  return !hint_known_ && set(active);
}

bool SessionLockState::report_locked_hint(bool locked) {
  // From here on the hint decides, also over a lock the screen saver reported before it.
  hint_known_ = true;
  return set(locked);
}

bool SessionLockState::set(bool locked) {
  if (locked == locked_) {
    return false;
  }
  locked_ = locked;
  return true;
}

} // namespace zorlan::shell
