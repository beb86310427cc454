// The main window's Ask gate: whether Ask may be opened now, from the sign-in state, the
// assistant account state and the agent's availability. Each change of its snapshot is
// published (to the Ask window and as the shortcut's availability).
import {
  type AskGateSnapshot,
  type GatePet,
  pendingSnapshot,
  readySnapshot,
  REVOKED_SNAPSHOT,
  sameSnapshot,
} from '../../ask/presentation/gateSnapshot';
import type { AssistantAccountState, GateAccount, GateRequests } from './gateRequests';

// Waits before each further attempt of the availability check; after the last it gives up.
export const AVAILABILITY_RETRY_MS = [2_000, 5_000, 15_000, 30_000];

export interface GateSession {
  readonly authReady: boolean;
  readonly uid: string | null;
}

export interface AskGateOptions {
  requests: GateRequests;
  // Called with every new snapshot, the first one included.
  publish(snapshot: AskGateSnapshot): void;
}

export interface AskGate {
  follow(session: GateSession): void;
  setPet(pet: GatePet | null): void;
  // The network came back (the caller waits out a burst): the account state and availability
  // are read again.
  networkReturned(): void;
  snapshot(): AskGateSnapshot;
  isAvailable(): boolean;
}

interface AccountFacts {
  readonly account: GateAccount;
  state: AssistantAccountState | null;
  agentAllowed: boolean;
  // Bumped by each new round of reads: an older round's answers are dropped.
  round: number;
  timers: Set<ReturnType<typeof setTimeout>>;
}

function admissionOf(
  session: GateSession,
  facts: AccountFacts | null,
  pet: GatePet | null,
): AskGateSnapshot {
  if (!session.authReady) {
    return pendingSnapshot(null);
  }
  if (session.uid === null || facts === null) {
    return REVOKED_SNAPSHOT;
  }
  const state = facts.state;
  if (state === null) {
    return pendingSnapshot(session.uid);
  }
  if (!state.activated || state.paused || !state.capabilities.includes('ask')) {
    return REVOKED_SNAPSHOT;
  }
  return state.personalAssistantReady && facts.agentAllowed
    ? readySnapshot(session.uid, pet)
    : pendingSnapshot(session.uid);
}

export function createAskGate({ requests, publish }: AskGateOptions): AskGate {
  let session: GateSession = { authReady: false, uid: null };
  let pet: GatePet | null = null;
  let facts: AccountFacts | null = null;
  let current: AskGateSnapshot | null = null;

  const refresh = () => {
    let next: AskGateSnapshot;
    try {
      next = admissionOf(session, facts, pet);
    } catch (error) {
      console.error('[ask] gate snapshot not sent', error);
      return;
    }
    if (current === null || !sameSnapshot(current, next)) {
      current = next;
      publish(next);
    }
  };

  const later = (owner: AccountFacts, ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      owner.timers.delete(timer);
      run();
    }, ms);
    owner.timers.add(timer);
  };

  const live = (owner: AccountFacts, round: number) =>
    facts === owner && owner.round === round && owner.account.isCurrent();

  const checkAvailability = (owner: AccountFacts, round: number, attempt: number) => {
    requests.agentAllowed(owner.account).then(
      (allowed) => {
        if (!live(owner, round)) {
          return;
        }
        if (allowed) {
          owner.agentAllowed = true;
          refresh();
        } else {
          retry(owner, round, attempt);
        }
      },
      (error: unknown) => {
        if (live(owner, round)) {
          console.warn('[ask] agent availability check failed', error);
          retry(owner, round, attempt);
        }
      },
    );
  };

  const retry = (owner: AccountFacts, round: number, attempt: number) => {
    const wait = AVAILABILITY_RETRY_MS[attempt];
    if (wait === undefined) {
      // Given up: not allowed until the next round.
      owner.agentAllowed = false;
      refresh();
      return;
    }
    later(owner, wait, () => {
      if (live(owner, round)) {
        checkAvailability(owner, round, attempt + 1);
      }
    });
  };

  const readAccount = (owner: AccountFacts) => {
    owner.round += 1;
    owner.timers.forEach(clearTimeout);
    owner.timers.clear();
    const round = owner.round;
    requests.accountState(owner.account).then(
      (state) => {
        if (live(owner, round)) {
          owner.state = state;
          refresh();
        }
      },
      (error: unknown) => console.warn('[ask] assistant account state unavailable', error),
    );
    checkAvailability(owner, round, 0);
  };

  const dropFacts = () => {
    if (facts !== null) {
      facts.timers.forEach(clearTimeout);
      facts.timers.clear();
      facts = null;
    }
  };

  return {
    follow(next) {
      const account = next.authReady ? next.uid : null;
      session = next;
      if ((facts?.account.uid ?? null) !== account) {
        dropFacts();
        if (account !== null) {
          const owner: AccountFacts = {
            account: { uid: account, isCurrent: () => facts === owner },
            state: null,
            agentAllowed: false,
            round: 0,
            timers: new Set(),
          };
          facts = owner;
          readAccount(owner);
        }
      }
      refresh();
    },
    setPet(nextPet) {
      pet = nextPet;
      refresh();
    },
    networkReturned() {
      if (facts !== null) {
        readAccount(facts);
      }
    },
    snapshot: () => current ?? admissionOf(session, facts, pet),
    isAvailable: () => current?.available === true,
  };
}
