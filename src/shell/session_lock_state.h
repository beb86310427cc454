#pragma once

// Whether the session is locked, as several desktop services report it. Logind and the
// desktop's screen saver (on one or two bus interfaces) can each announce the same lock; the
// window-event handler wants one lock code per lock and one unlock code per unlock.

namespace zorlan::shell {

class SessionLockState {
public:
  // True when the report changes the state, so that its code is to be delivered; a lock while
  // locked and an unlock while unlocked change nothing.
  bool report(bool locked);
  bool locked() const { return locked_; }

private:
  bool locked_ = false;
};

} // namespace zorlan::shell
