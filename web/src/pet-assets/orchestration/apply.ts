// Applies one fetch result to the current orchestration state and the stored records. A
// fetched release is not stored as last-known-good here: the pet stage does that when it
// activates the release (activate.ts).
import type { Species } from '../resource-config/schema';
import { compatibleWithBundled } from './compatibility';
import type { OrchestrationFetchResult, V2Fallback } from './fetchOrchestration';
import { firstProtocolState, type OrchestrationState, releaseState } from './state';
import type { OrchestrationStore } from './store';

export interface Applied {
  readonly accepted: boolean;
  readonly state: OrchestrationState;
}

function recordRejection(store: OrchestrationStore, fallback: V2Fallback, nowMs: number): boolean {
  if (fallback.kind !== 'rejected') {
    return false;
  }
  try {
    store.writeRejected({
      schema: 1,
      etag: fallback.etag,
      releaseId: fallback.releaseId,
      contentHash: fallback.contentHash,
      reason: fallback.reason,
      rejectedAtMs: nowMs,
    });
  } catch (error) {
    console.warn('[pet:orchestration] failed to store the rejected release:', error);
  }
  return true;
}

function applyResult(
  species: Species,
  state: OrchestrationState,
  result: OrchestrationFetchResult,
  store: OrchestrationStore,
  nowMs: number,
): Applied {
  const checked = { ...state, lastCheckedAtMs: nowMs };
  switch (result.event) {
    case 'v2-not-modified': {
      if (state.protocol === 'v2' && state.etag === result.etag) {
        const lkg = store.readLkg();
        if (lkg !== null && lkg.etag === result.etag) {
          store.writeLkg({ ...lkg, lastCheckedAtMs: nowMs });
        }
      }
      return { accepted: true, state: checked };
    }
    case 'v2-updated':
      return {
        accepted: true,
        state: releaseState(result.response, result.etag, 'fetched', nowMs, nowMs),
      };
    case 'v1-not-modified': {
      recordRejection(store, result.fallback, nowMs);
      if (state.protocol === 'v1') {
        const cache = store.readV1Cache();
        if (cache !== null && cache.etag === result.etag) {
          store.writeV1Cache({ ...cache, lastCheckedAtMs: nowMs });
        }
      }
      return { accepted: true, state: checked };
    }
    case 'v1-updated': {
      const rejection = recordRejection(store, result.fallback, nowMs);
      const compatible = compatibleWithBundled(species, result.orchestration);
      if (!compatible.ok) {
        if (rejection || state.protocol === 'v2') {
          return { accepted: true, state: checked };
        }
        console.warn(
          `[pet:orchestration] rejected incompatible v1 refresh species=${species} version=${result.orchestration.version}`,
        );
        return { accepted: false, state };
      }
      store.writeV1Cache({
        schema: 3,
        orchestration: result.orchestration,
        etag: result.etag,
        lastFetchedAtMs: nowMs,
        lastCheckedAtMs: nowMs,
      });
      if (state.protocol === 'v2') {
        return { accepted: true, state: checked };
      }
      return {
        accepted: true,
        state: firstProtocolState(compatible.orchestration, result.etag, 'fetched', nowMs, nowMs),
      };
    }
  }
}

export function applyFetchResult(
  species: Species,
  state: OrchestrationState,
  result: OrchestrationFetchResult,
  store: OrchestrationStore,
  nowMs: number,
): Applied {
  const applied = applyResult(species, state, result, store, nowMs);
  if (applied.accepted) {
    const { protocol, orchestration, releaseId } = applied.state;
    const release = releaseId === null ? '' : ` release=${releaseId}`;
    const { version } = orchestration;
    console.info(
      `[pet:orchestration] event=${result.event} protocol=${protocol} species=${species} version=${version}${release}`,
    );
  }
  return applied;
}
