// The accepted manifest (last known good) and the last refused one, per species in local
// storage. Both are checked when read and before they are written; a stored record that is not
// JSON or breaks a rule is treated as absent and removed.
import { featureKeys, localArea, type StorageArea } from '../../frame/storage';
import type { Species } from '../resource-config/schema';
import type { RejectionReason } from './fetchPlaybackManifest';
import {
  isManifestHash,
  isReleaseId,
  type ManifestIdentity,
  type ManifestResponse,
  manifestResponse,
} from './schema';

export interface LkgRecord {
  readonly schema: 1;
  readonly response: ManifestResponse;
  readonly etag: string;
  readonly lastFetchedAtMs: number;
  readonly lastCheckedAtMs: number;
}

export interface RejectedRecord extends ManifestIdentity {
  readonly schema: 1;
  readonly etag: string;
  readonly reason: RejectionReason;
  readonly rejectedAtMs: number;
}

const REASONS: readonly string[] = ['wire-invalid', 'species-mismatch', 'runtime-incompatible'];

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isTime(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

function trimmedEtag(value: unknown, failure: string): string {
  const etag = typeof value === 'string' ? value.trim() : '';
  if (etag === '') {
    throw new Error(failure);
  }
  return etag;
}

// Answers the record as it is stored (the ETag trimmed), or throws the rule it breaks.
export function checkLkgRecord(species: Species, value: unknown): LkgRecord {
  if (!isObject(value) || value.schema !== 1) {
    throw new Error('unsupported playback manifest LKG schema');
  }
  const etag = trimmedEtag(value.etag, 'playback manifest LKG ETag is empty');
  if (!isTime(value.lastFetchedAtMs)) {
    throw new Error('playback manifest LKG fetch time is invalid');
  }
  if (!isTime(value.lastCheckedAtMs)) {
    throw new Error('playback manifest LKG check time is invalid');
  }
  const response = manifestResponse.parse(value.response);
  if (response.manifest.species !== species) {
    throw new Error('playback manifest LKG species mismatch');
  }
  return {
    schema: 1,
    response,
    etag,
    lastFetchedAtMs: value.lastFetchedAtMs,
    lastCheckedAtMs: value.lastCheckedAtMs,
  };
}

export function checkRejectedRecord(value: unknown): RejectedRecord {
  if (!isObject(value) || value.schema !== 1) {
    throw new Error('unsupported rejected playback manifest schema');
  }
  const etag = trimmedEtag(value.etag, 'rejected playback manifest ETag is empty');
  if (!isTime(value.rejectedAtMs)) {
    throw new Error('rejected playback manifest time is invalid');
  }
  const { releaseId, contentHash, manifestHash, reason } = value;
  if (releaseId !== null && !isReleaseId(releaseId)) {
    throw new Error('rejected playback manifest release id is invalid');
  }
  if (contentHash !== null && !isManifestHash(contentHash)) {
    throw new Error('rejected playback manifest content hash is invalid');
  }
  if (manifestHash !== null && !isManifestHash(manifestHash)) {
    throw new Error('rejected playback manifest hash is invalid');
  }
  if (typeof reason !== 'string' || !REASONS.includes(reason)) {
    throw new Error('rejected playback manifest reason is invalid');
  }
  return {
    schema: 1,
    etag,
    releaseId: releaseId as string | null,
    contentHash: contentHash as string | null,
    manifestHash: manifestHash as string | null,
    reason: reason as RejectionReason,
    rejectedAtMs: value.rejectedAtMs,
  };
}

export interface StoredRead<T> {
  readonly record: T | null;
  // The key held something that could not be used (and was removed).
  readonly removed: boolean;
}

function readChecked<T>(area: StorageArea, key: string, check: (value: unknown) => T): StoredRead<T> {
  const text = area.read(key);
  if (text === null) {
    return { record: null, removed: false };
  }
  try {
    return { record: check(JSON.parse(text)), removed: false };
  } catch {
    area.remove(key);
    return { record: null, removed: true };
  }
}

export interface ManifestStore {
  readLkg(): StoredRead<LkgRecord>;
  readRejected(): StoredRead<RejectedRecord>;
  // Checked first: a record that breaks a rule throws its text and nothing is written; a
  // storage that refuses the write throws as well.
  writeLkg(record: LkgRecord): void;
  writeRejected(record: RejectedRecord): void;
  removeRejected(): void;
}

export function manifestStore(species: Species, area: StorageArea = localArea): ManifestStore {
  const lkgKey = featureKeys.playbackManifest(species, 'lkg');
  const rejectedKey = featureKeys.playbackManifest(species, 'rejected');
  const write = (key: string, value: unknown) => {
    if (!area.write(key, JSON.stringify(value))) {
      throw new Error(`local storage refused ${key}`);
    }
  };
  return {
    readLkg: () => readChecked(area, lkgKey, (value) => checkLkgRecord(species, value)),
    readRejected: () => readChecked(area, rejectedKey, checkRejectedRecord),
    writeLkg: (record) => write(lkgKey, checkLkgRecord(species, record)),
    writeRejected: (record) => write(rejectedKey, checkRejectedRecord(record)),
    removeRejected: () => area.remove(rejectedKey),
  };
}
