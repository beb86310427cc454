#pragma once

// Whether the session is locked, from the sources the desktop offers. The login session's
// LockedHint, once it could be read, is the truth: a locker that locks sets it and clears it
// again. Where the login manager has no hint (no logind, no session of ours, an older logind),
// the screen saver's ActiveChanged on one or two bus interfaces stands in. Logind's Lock and
// Unlock signals are requests to a locker, not reports, and never count. The window-event
// handler wants one lock code per lock and one unlock code per unlock.

namespace zorlan::shell {

class SessionLockState {
public:
  // Each answers true when the report changes the state, so that its code is to be delivered.
  // The screen saver counts only until the login session's hint is known.
  bool report_screen_saver(bool active);
  bool report_locked_hint(bool locked);

  bool locked() const { return locked_; }
  bool follows_locked_hint() const { return hint_known_; }

private:
  bool set(bool locked);

  bool locked_ = false;
  bool hint_known_ = false;
};

} // namespace zorlan::shell
