// A provider's sign-in while the system browser has it: which provider waits, and a way to give
// up on the wait, which also ends when the screen that offered the sign-in goes.
import { useEffect, useRef, useState } from 'react';

import { type AuthProvider, cancelBrowserSignIn, type SignInAttempt } from '../frame/auth';

export interface BrowserSignIn {
  // The provider whose sign-in is running; null when none is.
  waiting: AuthProvider | null;
  start(attempt: SignInAttempt): void;
  // Ends the native wait; the running call then settles and `waiting` goes back to null.
  cancel(): void;
}

// `signIn` settles once the attempt is over: signed in, failed, or its wait ended.
export function useBrowserSignIn(
  signIn: (attempt: SignInAttempt) => Promise<unknown>,
  cancelWait: () => unknown = cancelBrowserSignIn,
): BrowserSignIn {
  const [waiting, setWaiting] = useState<AuthProvider | null>(null);
  // The attempt running now; a settled one that is no longer it changes nothing.
  const running = useRef<string | null>(null);
  const cancelRef = useRef(cancelWait);
  cancelRef.current = cancelWait;

  useEffect(
    () => () => {
      if (running.current !== null) {
        running.current = null;
        cancelRef.current();
      }
    },
    [],
  );

  const start = (attempt: SignInAttempt) => {
    if (running.current !== null) {
      return;
    }
    running.current = attempt.attempt_id;
    setWaiting(attempt.provider);
    const settled = () => {
      if (running.current === attempt.attempt_id) {
        running.current = null;
        setWaiting(null);
      }
    };
    // The session reports its own failures; here only the end of the attempt matters.
    Promise.resolve()
      .then(() => signIn(attempt))
      .then(settled, settled);
  };

  const cancel = () => {
    if (running.current !== null) {
      cancelRef.current();
    }
  };

  return { waiting, start, cancel };
}
