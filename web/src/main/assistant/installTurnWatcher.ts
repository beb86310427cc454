// Wires the turn watcher to the windows and the back end: turn reports heard from the Ask window
// only, lookups through the assistant client with the watched account's identity token.
import type { AssistantTurnWatcher } from '../../device-socket/assistantSeams';
import { createAssistantClient } from '../../ask/api';
import { TURN_ANALYTICS_EVENT } from '../../ask/conversation/turnAnalytics';
import { getFirebaseIdTokenForUid } from '../../frame/api';
import { trackSuperpower } from '../../frame/analytics';
import { listen, type UnlistenFn } from '../../frame/bridge';
import { createTurnWatcher, type TurnLookups } from './turnWatcher';

const REPORTING_WINDOW = 'ask';
const LOOKUP_TIMEOUT_MS = 30_000;

function clientFor(account: string) {
  return createAssistantClient({
    tokens: {
      // A lookup for an account that is no longer signed in sends nothing and signs nobody out.
      getIdToken: (forceRefresh) => getFirebaseIdTokenForUid(account, forceRefresh),
    },
  });
}

const backEndLookups: TurnLookups = {
  getTurn: (account, turnId) => clientFor(account).getTurn({ turnId, timeoutMs: LOOKUP_TIMEOUT_MS }),
  getTurnByOperation: (account, operationId) => clientFor(account).getTurnByOperation({ operationId }),
};

export function installTurnWatcher(account: () => string | null): AssistantTurnWatcher {
  const watcher = createTurnWatcher({ account, lookups: backEndLookups, track: trackSuperpower });
  let disposed = false;
  let unlisten: UnlistenFn | null = null;
  listen(TURN_ANALYTICS_EVENT, (record) => {
    if (record.source === REPORTING_WINDOW) {
      watcher.report(record.payload);
    }
  }).then(
    (release) => (disposed ? void release() : (unlisten = release)),
    (error: unknown) => console.error('[ask] turn reports unavailable', error),
  );
  return {
    receive: (owner, payload) => watcher.receive(owner, payload),
    dispose: () => {
      disposed = true;
      watcher.dispose();
      void unlisten?.();
      unlisten = null;
    },
  };
}
