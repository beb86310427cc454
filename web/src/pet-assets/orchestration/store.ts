// The orchestration records in local storage, per species: the first protocol's cached
// orchestration, the last-known-good release and the last rejected release. Each is checked
// when read and before it is written; one that breaks a rule is removed when read.
import { featureKeys, localArea, type StorageArea } from '../../frame/storage';
import type { Species } from '../resource-config/schema';
import { checkOrchestration } from './checks';
import type { RejectionReason } from './fetchOrchestration';
import { type Orchestration, RELEASE_ID, type ReleaseAnswer, releaseAnswer } from './schema';

export interface V1CacheRecord {
  readonly schema: 3;
  readonly orchestration: Orchestration;
  readonly etag: string;
  readonly lastFetchedAtMs: number;
  readonly lastCheckedAtMs: number;
}

export interface LkgRecord {
  readonly schema: 1;
  readonly response: ReleaseAnswer;
  readonly etag: string;
  readonly lastFetchedAtMs: number;
  readonly lastCheckedAtMs: number;
}

export interface RejectedRecord {
  readonly schema: 1;
  readonly etag: string;
  readonly releaseId: string | null;
  readonly contentHash: string | null;
  readonly reason: RejectionReason;
  readonly rejectedAtMs: number;
}

const REASONS: readonly string[] = ['wire-invalid', 'semantic-invalid', 'species-mismatch'];
const ANY_CASE_HASH = /^[0-9a-f]{64}$/i;

type Fields = Record<string, unknown>;

function isObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isTime(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

function header(value: unknown, schema: number): Fields & { etag: string } {
  if (!isObject(value) || value.schema !== schema) {
    throw new Error(`schema is not ${schema}`);
  }
  const etag = typeof value.etag === 'string' ? value.etag.trim() : '';
  if (etag === '') {
    throw new Error('ETag is empty');
  }
  return { ...value, etag };
}

function times(value: Fields) {
  if (!isTime(value.lastFetchedAtMs) || !isTime(value.lastCheckedAtMs)) {
    throw new Error('a time is invalid');
  }
  return { lastFetchedAtMs: value.lastFetchedAtMs, lastCheckedAtMs: value.lastCheckedAtMs };
}

function checkedFor(species: Species, value: unknown, graph: boolean): Orchestration {
  const checked = checkOrchestration(species, value, { graph });
  if (!checked.ok) {
    throw new Error(checked.problem);
  }
  return checked.orchestration;
}

export function checkV1Cache(species: Species, value: unknown): V1CacheRecord {
  const record = header(value, 3);
  const orchestration = checkedFor(species, record.orchestration, false);
  return { schema: 3, orchestration, etag: record.etag, ...times(record) };
}

export function checkLkg(species: Species, value: unknown): LkgRecord {
  const record = header(value, 1);
  const response = releaseAnswer.parse(record.response);
  checkedFor(species, response.orchestration, true);
  return { schema: 1, response, etag: record.etag, ...times(record) };
}

export function checkRejected(value: unknown): RejectedRecord {
  const record = header(value, 1);
  const { releaseId, contentHash, reason, rejectedAtMs } = record;
  if (releaseId !== null && !(typeof releaseId === 'string' && RELEASE_ID.test(releaseId))) {
    throw new Error('release id is invalid');
  }
  const hashOk = typeof contentHash === 'string' && ANY_CASE_HASH.test(contentHash);
  if (contentHash !== null && !hashOk) {
    throw new Error('content hash is invalid');
  }
  if (typeof reason !== 'string' || !REASONS.includes(reason)) {
    throw new Error('reason is invalid');
  }
  if (!isTime(rejectedAtMs)) {
    throw new Error('time is invalid');
  }
  return {
    schema: 1,
    etag: record.etag,
    releaseId: releaseId as string | null,
    contentHash: contentHash as string | null,
    reason: reason as RejectionReason,
    rejectedAtMs,
  };
}

export interface OrchestrationStore {
  readV1Cache(): V1CacheRecord | null;
  readLkg(): LkgRecord | null;
  readRejected(): RejectedRecord | null;
  // A record that breaks a rule throws and nothing is written; a storage that refuses the
  // write is logged and answers false.
  writeV1Cache(record: V1CacheRecord): boolean;
  writeLkg(record: LkgRecord): boolean;
  writeRejected(record: RejectedRecord): boolean;
  removeV1Cache(): void;
  removeRejected(): void;
}

export function orchestrationStore(
  species: Species,
  area: StorageArea = localArea,
): OrchestrationStore {
  const keys = {
    v1: featureKeys.orchestration(species),
    lkg: featureKeys.orchestrationRelease(species, 'lkg'),
    rejected: featureKeys.orchestrationRelease(species, 'rejected'),
  };
  const read = <T>(key: string, name: string, check: (value: unknown) => T): T | null => {
    const text = area.read(key);
    if (text === null) {
      return null;
    }
    try {
      return check(JSON.parse(text));
    } catch (error) {
      console.warn(`[pet:orchestration] dropping bad ${name} for ${species}:`, error);
      area.remove(key);
      return null;
    }
  };
  const write = (key: string, name: string, record: unknown) =>
    area.write(
      key,
      JSON.stringify(record),
      `[pet:orchestration] failed to store ${name} for ${species}`,
    );
  return {
    readV1Cache: () => read(keys.v1, 'v3 cache', (value) => checkV1Cache(species, value)),
    readLkg: () => read(keys.lkg, 'v2 LKG', (value) => checkLkg(species, value)),
    readRejected: () => read(keys.rejected, 'v2 rejected record', checkRejected),
    writeV1Cache: (record) => write(keys.v1, 'v3 cache', checkV1Cache(species, record)),
    writeLkg: (record) => write(keys.lkg, 'v2 LKG', checkLkg(species, record)),
    writeRejected: (record) => write(keys.rejected, 'v2 rejected record', checkRejected(record)),
    removeV1Cache: () => area.remove(keys.v1),
    removeRejected: () => area.remove(keys.rejected),
  };
}
