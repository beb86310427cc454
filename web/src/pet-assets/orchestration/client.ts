// One species' orchestration in the window that plays the pet: the starting state, the
// refresher, and the window signals that make a due refresh run.
import type { Species } from '../resource-config/schema';
import { applyFetchResult } from './apply';
import type { FetchOrchestration } from './fetchOrchestration';
import { orchestrationRefresher } from './refresher';
import { initialOrchestration, type OrchestrationState } from './state';
import { orchestrationStore, type OrchestrationStore } from './store';

export interface PetOrchestrationOptions {
  readonly species: Species;
  readonly onState: (state: OrchestrationState) => void;
  readonly store?: OrchestrationStore;
  readonly fetch?: FetchOrchestration;
  // Calls `due` on the network coming back, window focus and the page becoming visible;
  // answers what removes the listeners.
  readonly watch?: (due: () => void) => () => void;
}

export interface PetOrchestration {
  state(): OrchestrationState;
  stop(): void;
}

function watchWindow(due: () => void): () => void {
  const onVisibility = () => {
    if (document.visibilityState === 'visible') {
      due();
    }
  };
  window.addEventListener('online', due);
  window.addEventListener('focus', due);
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    window.removeEventListener('online', due);
    window.removeEventListener('focus', due);
    document.removeEventListener('visibilitychange', onVisibility);
  };
}

export function startPetOrchestration(options: PetOrchestrationOptions): PetOrchestration {
  const { species, onState } = options;
  const store = options.store ?? orchestrationStore(species);
  const initial = initialOrchestration(species, store, Date.now());
  let state = initial.state;
  let live = true;
  onState(state);

  const refresher = orchestrationRefresher({
    species,
    etags: initial.etags,
    lastCheckedAtMs: state.lastCheckedAtMs,
    fetch: options.fetch,
    onResult: (result) => {
      const applied = applyFetchResult(species, state, result, store, Date.now());
      if (applied.accepted && live) {
        state = applied.state;
        onState(state);
      }
      return applied.accepted;
    },
  });
  const unwatch = (options.watch ?? watchWindow)(() => refresher.triggerIfDue());
  refresher.start();

  return {
    state: () => state,
    stop() {
      live = false;
      unwatch();
      refresher.stop();
    },
  };
}
