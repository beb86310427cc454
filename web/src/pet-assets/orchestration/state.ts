// The orchestration handed to the pet stage, and where a species starts from: a release we
// trust, else the first protocol's cache, else the built-in orchestration.
import type { Species } from '../resource-config/schema';
import { bundledOrchestration } from './bundled';
import { compatibleWithBundled } from './compatibility';
import type { V2EtagSource } from './fetchOrchestration';
import type { Orchestration, ReleaseAnswer } from './schema';
import type { LkgRecord, OrchestrationStore, RejectedRecord } from './store';

export interface OrchestrationState {
  readonly orchestration: Orchestration;
  readonly source: 'bundled' | 'cache' | 'fetched';
  readonly protocol: 'bundled' | 'v1' | 'v2';
  readonly etag: string | null;
  readonly releaseId: string | null;
  readonly contentHash: string | null;
  readonly runtimeResponse: ReleaseAnswer | null;
  readonly lastFetchedAtMs: number | null;
  readonly lastCheckedAtMs: number | null;
}

export interface RememberedEtags {
  readonly v2: { readonly etag: string; readonly source: V2EtagSource } | null;
  readonly v1: string | null;
}

export function releaseState(
  response: ReleaseAnswer,
  etag: string,
  source: 'cache' | 'fetched',
  lastFetchedAtMs: number,
  lastCheckedAtMs: number,
): OrchestrationState {
  return {
    orchestration: response.orchestration,
    source,
    protocol: 'v2',
    etag,
    releaseId: response.release.id,
    contentHash: response.release.contentHash,
    runtimeResponse: response,
    lastFetchedAtMs,
    lastCheckedAtMs,
  };
}

export function firstProtocolState(
  orchestration: Orchestration,
  etag: string,
  source: 'cache' | 'fetched',
  lastFetchedAtMs: number,
  lastCheckedAtMs: number,
): OrchestrationState {
  return {
    orchestration,
    source,
    protocol: 'v1',
    etag,
    releaseId: null,
    contentHash: null,
    runtimeResponse: null,
    lastFetchedAtMs,
    lastCheckedAtMs,
  };
}

export function bundledState(species: Species): OrchestrationState {
  return {
    orchestration: bundledOrchestration(species),
    source: 'bundled',
    protocol: 'bundled',
    etag: null,
    releaseId: null,
    contentHash: null,
    runtimeResponse: null,
    lastFetchedAtMs: null,
    lastCheckedAtMs: null,
  };
}

// A rejected record quarantines the release it names, by ETag or by release and content.
export function isQuarantined(lkg: LkgRecord, rejected: RejectedRecord | null): boolean {
  if (rejected === null) {
    return false;
  }
  const { release } = lkg.response;
  return (
    rejected.etag === lkg.etag ||
    (rejected.releaseId !== null &&
      rejected.contentHash !== null &&
      rejected.releaseId.toLowerCase() === release.id.toLowerCase() &&
      rejected.contentHash.toLowerCase() === release.contentHash)
  );
}

export interface InitialOrchestration {
  readonly state: OrchestrationState;
  readonly etags: RememberedEtags;
}

export function initialOrchestration(
  species: Species,
  store: OrchestrationStore,
  nowMs: number,
): InitialOrchestration {
  const lkg = store.readLkg();
  const rejected = store.readRejected();
  let cache = store.readV1Cache();
  let compatible: Orchestration | null = null;
  if (cache !== null) {
    const checked = compatibleWithBundled(species, cache.orchestration);
    if (checked.ok) {
      compatible = checked.orchestration;
    } else {
      console.warn(
        `[pet:orchestration] dropping ownership-incompatible v1 cache for ${species}: ${checked.reason}`,
      );
      store.removeV1Cache();
      cache = null;
    }
  }
  const etags: RememberedEtags = {
    v2:
      rejected !== null
        ? { etag: rejected.etag, source: 'rejected' }
        : lkg !== null
          ? { etag: lkg.etag, source: 'lkg' }
          : null,
    v1: cache?.etag ?? null,
  };

  let state: OrchestrationState;
  let label: string;
  if (lkg !== null && !isQuarantined(lkg, rejected)) {
    state = releaseState(lkg.response, lkg.etag, 'cache', lkg.lastFetchedAtMs, lkg.lastCheckedAtMs);
    label = 'v2 last-known-good';
  } else if (cache !== null && compatible !== null) {
    const { etag, lastFetchedAtMs, lastCheckedAtMs } = cache;
    state = firstProtocolState(compatible, etag, 'cache', lastFetchedAtMs, lastCheckedAtMs);
    label = 'v1 cache';
  } else {
    state = bundledState(species);
    label = 'bundled';
  }
  if (lkg !== null && state.protocol !== 'v2') {
    console.warn(`[pet:orchestration] quarantined v2 release ${lkg.response.release.id} for ${species}`);
  }
  const fetchedAt = state.lastFetchedAtMs;
  const age = fetchedAt === null ? 'none' : String(Math.round((nowMs - fetchedAt) / 1000));
  const { version } = state.orchestration;
  const release = state.releaseId ?? 'none';
  console.info(
    `[pet:orchestration] starting from ${label} species=${species} version=${version} release=${release} ageSec=${age}`,
  );
  return { state, etags };
}
