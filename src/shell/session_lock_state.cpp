#include "shell/session_lock_state.h"

namespace zorlan::shell {

bool SessionLockState::report(bool locked) {
  if (locked == locked_) {
    return false;
  }
  locked_ = locked;
  return true;
}

} // namespace zorlan::shell
