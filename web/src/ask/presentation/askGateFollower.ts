// The Ask window's copy of the main window's gate: a snapshot for another account, or a revoked
// one, revokes it (and closes an open presentation); a pending one keeps what was there.
import { type AskGateSnapshot, readGateSnapshot, REVOKED_SNAPSHOT } from './gateSnapshot';

export interface GateUpdate {
  readonly gate: AskGateSnapshot;
  // The panel must close: the account it showed is gone.
  readonly close: boolean;
}

export function followGate(current: AskGateSnapshot, source: string, payload: unknown): GateUpdate | null {
  const snapshot = source === 'main' ? readGateSnapshot(payload) : null;
  if (snapshot === null) {
    return null;
  }
  const known = current.accountId;
  if (snapshot.admission === 'revoked' || (known !== null && snapshot.accountId !== known)) {
    return { gate: REVOKED_SNAPSHOT, close: true };
  }
  return { gate: snapshot.admission === 'pending' ? current : snapshot, close: false };
}
