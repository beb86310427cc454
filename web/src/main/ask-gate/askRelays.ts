// The main window's Ask relays: the gate published to the Ask window and the shortcut, the
// Ask window's snapshot requests, shortcut requests, and the native Ask state handed on to the
// pet for its reply bubble. Every receiver checks who sent the event.
import { BUBBLE_VISIBILITY, BUBBLE_VISIBILITY_REQUEST } from '../../ask/presentation/bubbleEvents';
import { emitTo, invoke, ListenerScope } from '../../frame/bridge';
import { onNetworkReturn } from '../../settings/networkChanges';
import { ASK_SHORTCUT_EVENT, type AskShortcutHandler } from '../askShortcut';
import type { AskGate, GateSession } from './askGate';
import type { AskGateSnapshot } from '../../ask/presentation/gateSnapshot';

export const GATE_SNAPSHOT_CHANGED = 'ask://gate-snapshot-changed';
export const GATE_SNAPSHOT_REQUEST = 'ask://gate-snapshot-request';
export const NATIVE_STATE_CHANGED = 'ask://native-state-changed';

export interface AskNativeState {
  readonly petReady: boolean;
  readonly askVisible: boolean;
}

export function readNativeState(value: unknown): AskNativeState | null {
  if (typeof value !== 'object' || value === null) {
    return null;
  }
  const { petReady, askVisible } = value as Record<string, unknown>;
  return Object.keys(value).length === 2 &&
    typeof petReady === 'boolean' &&
    typeof askVisible === 'boolean'
    ? { petReady, askVisible }
    : null;
}

const isSnapshotRequest = (payload: unknown) =>
  typeof payload === 'object' &&
  payload !== null &&
  Object.keys(payload).length === 1 &&
  (payload as { version?: unknown }).version === 6;

// Sends a snapshot to the Ask window and the shortcut's availability to the native side;
// failures are only logged (the next change sends again).
export function publishGateSnapshot(snapshot: AskGateSnapshot): void {
  emitTo('ask', GATE_SNAPSHOT_CHANGED, snapshot).catch((error: unknown) =>
    console.warn('[ask] gate snapshot not delivered', error),
  );
  invoke('set_ask_shortcut_available', { available: snapshot.available }).catch(
    (error: unknown) => console.warn('[ask] shortcut availability not set', error),
  );
}

export interface AskRelayContext {
  gate: AskGate;
  askShortcut: AskShortcutHandler;
  session: { current(): GateSession; subscribe(listener: () => void): () => void };
}

// The gate outlives the relays: a remount of the start-up work must not publish its first
// snapshots again.
export function startAskRelays({ gate, askShortcut, session }: AskRelayContext): () => void {
  const scope = new ListenerScope('ask');
  let nativeState: AskNativeState | null = null;
  const sendToPet = () => {
    if (nativeState !== null) {
      emitTo('pet', BUBBLE_VISIBILITY, nativeState).catch((error: unknown) =>
        console.warn('[ask] bubble visibility not delivered', error),
      );
    }
  };

  void scope.listen(ASK_SHORTCUT_EVENT, (record) => {
    if (record.source === 'native' || record.source === 'pet') {
      void askShortcut(record.payload);
    }
  });
  void scope.listen(GATE_SNAPSHOT_REQUEST, (record) => {
    if (record.source === 'ask' && isSnapshotRequest(record.payload)) {
      publishGateSnapshot(gate.snapshot());
    }
  });
  void scope.listen(BUBBLE_VISIBILITY_REQUEST, (record) => {
    if (record.source === 'pet') {
      sendToPet();
    }
  });
  let changes = 0;
  void scope
    .listen(NATIVE_STATE_CHANGED, (record) => {
      const state = record.source === 'native' ? readNativeState(record.payload) : null;
      if (state !== null) {
        changes += 1;
        nativeState = state;
        sendToPet();
      }
    })
    .then(async () => {
      const before = changes;
      const state = readNativeState(await invoke('get_ask_native_state'));
      // A change heard meanwhile is newer than the read.
      if (!scope.ended && state !== null && changes === before) {
        nativeState = state;
        sendToPet();
      }
    })
    .catch((error: unknown) => console.warn('[ask] native Ask state unavailable', error));

  const follow = () => gate.follow(session.current());
  const stopSession = session.subscribe(follow);
  follow();
  const stopNetwork = onNetworkReturn(() => gate.networkReturned());
  return () => {
    scope.end();
    stopSession();
    stopNetwork();
  };
}
