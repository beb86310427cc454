// What the pet stage does when it starts playing a fetched release: the release becomes the
// last-known-good, and the rejected record goes unless it was written after the release was
// fetched (a newer release was refused meanwhile and must stay quarantined).
import type { OrchestrationState } from './state';
import type { OrchestrationStore } from './store';

// Answers whether the release was stored; any other state stores nothing.
export function activateOrchestrationRelease(
  store: OrchestrationStore,
  state: OrchestrationState,
): boolean {
  const { runtimeResponse, etag, lastFetchedAtMs, lastCheckedAtMs } = state;
  if (
    state.source !== 'fetched' ||
    runtimeResponse === null ||
    etag === null ||
    lastFetchedAtMs === null ||
    lastCheckedAtMs === null
  ) {
    return false;
  }
  const written = store.writeLkg({
    schema: 1,
    response: runtimeResponse,
    etag,
    lastFetchedAtMs,
    lastCheckedAtMs,
  });
  if (!written) {
    return false;
  }
  const rejected = store.readRejected();
  if (rejected !== null && rejected.rejectedAtMs <= lastFetchedAtMs) {
    store.removeRejected();
  }
  return true;
}
