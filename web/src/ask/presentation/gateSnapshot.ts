// The Ask gate snapshot (version 6): whether Ask may be used now, for which account and pet.
// The main window builds it and the Ask window adopts it; both hold it to the same rules.

export type Admission = 'ready' | 'pending' | 'revoked';

// The active pet's media target: the pet it belongs to, as the pet-asset client names it.
export interface GateTarget {
  readonly kind: 'pet';
  readonly petId: string;
}

export interface AskGateSnapshot {
  readonly version: 6;
  readonly available: boolean;
  readonly admission: Admission;
  readonly accountId: string | null;
  readonly mediaVersions: Record<string, unknown> | null;
  readonly petId: string | null;
  readonly petName: string | null;
  readonly target: GateTarget | null;
}

export const INVALID_GATE_SNAPSHOT = 'Invalid Ask gate snapshot';

const KEYS = [
  'accountId',
  'admission',
  'available',
  'mediaVersions',
  'petId',
  'petName',
  'target',
  'version',
];

export const REVOKED_SNAPSHOT: AskGateSnapshot = {
  version: 6,
  available: false,
  admission: 'revoked',
  accountId: null,
  mediaVersions: null,
  petId: null,
  petName: null,
  target: null,
};

export function pendingSnapshot(accountId: string | null): AskGateSnapshot {
  return { ...REVOKED_SNAPSHOT, admission: 'pending', accountId };
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const nonEmptyText = (value: unknown): value is string =>
  typeof value === 'string' && value.length > 0;

function readTarget(value: unknown): GateTarget | null | undefined {
  if (value === null) {
    return null;
  }
  if (!isRecord(value) || Object.keys(value).length !== 2) {
    return undefined;
  }
  return value.kind === 'pet' && nonEmptyText(value.petId)
    ? { kind: 'pet', petId: value.petId }
    : undefined;
}

// The snapshot when the value keeps every rule, else null: a snapshot breaking one is rejected
// as a whole.
export function readGateSnapshot(value: unknown): AskGateSnapshot | null {
  if (!isRecord(value)) {
    return null;
  }
  const keys = Object.keys(value).sort();
  if (keys.length !== KEYS.length || keys.some((key, index) => key !== KEYS[index])) {
    return null;
  }
  const { version, available, admission, accountId, mediaVersions, petId, petName } = value;
  const target = readTarget(value.target);
  if (
    version !== 6 ||
    typeof available !== 'boolean' ||
    (admission !== 'ready' && admission !== 'pending' && admission !== 'revoked') ||
    available !== (admission === 'ready') ||
    !(accountId === null || nonEmptyText(accountId)) ||
    (available && accountId === null) ||
    (admission === 'revoked' && accountId !== null) ||
    !(mediaVersions === null || isRecord(mediaVersions)) ||
    target === undefined ||
    !(petId === null || nonEmptyText(petId)) ||
    (petId === null) !== (target === null) ||
    (target !== null && target.petId !== petId) ||
    !(petName === null || (nonEmptyText(petName) && petName.trim() === petName)) ||
    (petId === null && petName !== null) ||
    (!available && (mediaVersions !== null || target !== null)) ||
    (target === null && mediaVersions !== null)
  ) {
    return null;
  }
  return {
    version,
    available,
    admission,
    accountId,
    mediaVersions,
    petId,
    petName,
    target,
  } as AskGateSnapshot;
}

// What the gate knows of the active pet.
export interface GatePet {
  readonly id: string;
  readonly name: string | null;
  // The resource versions of its media, only when both readinesses are "ready".
  readonly mediaVersions: Record<string, unknown> | null;
}

// The ready snapshot; throws "Invalid Ask gate snapshot" rather than send one that breaks a rule.
export function readySnapshot(accountId: string, pet: GatePet | null): AskGateSnapshot {
  const name = pet?.name?.trim() ?? '';
  const built = {
    version: 6,
    available: true,
    admission: 'ready',
    accountId,
    mediaVersions: pet === null ? null : pet.mediaVersions,
    petId: pet?.id ?? null,
    petName: pet === null || name === '' ? null : name,
    target: pet === null ? null : { kind: 'pet', petId: pet.id },
  };
  const checked = readGateSnapshot(built);
  if (checked === null) {
    throw new Error(INVALID_GATE_SNAPSHOT);
  }
  return checked;
}

export function sameSnapshot(a: AskGateSnapshot, b: AskGateSnapshot): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}
