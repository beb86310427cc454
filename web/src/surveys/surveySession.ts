// The signed-in account as the surveys see it. Each sign-in starts a new session, even for the
// same account, so an answer that arrives after a sign-out and sign-in is never kept for it.
export interface SurveySession {
  readonly uid: string;
  // Names this session among all of the page's sessions.
  readonly key: string;
  isCurrent(): boolean;
}

export interface SessionTracker {
  // Call with the signed-in uid (null when nobody is) each time it may have changed.
  follow(uid: string | null): void;
  current(): SurveySession | null;
}

export function createSessionTracker(): SessionTracker {
  let generation = 0;
  let session: SurveySession | null = null;
  return {
    follow(uid) {
      if ((session?.uid ?? null) === uid) {
        return;
      }
      generation += 1;
      if (uid === null) {
        session = null;
        return;
      }
      const mine = generation;
      session = {
        uid,
        key: `${mine}:${uid}`,
        isCurrent: () => generation === mine,
      };
    },
    current: () => session,
  };
}
