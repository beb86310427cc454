// Keeps the pet window's playback manifest of one species current: the last accepted manifest
// stays in use until a newer one is accepted; refused manifests are remembered so their ETag
// goes with the next request.
import type { Species } from '../resource-config/schema';
import {
  type FetchPlaybackManifest,
  fetchPlaybackManifest,
  type PlaybackManifestFetchResult,
} from './fetchPlaybackManifest';
import type { ConvertManifest } from './runtimeForm';
import { manifestIdentity, type ManifestResponse } from './schema';
import {
  checkLkgRecord,
  checkRejectedRecord,
  type LkgRecord,
  manifestStore,
  type ManifestStore,
} from './store';

export const MANIFEST_REFRESH_MS = 5 * 60 * 1000;

export interface ManifestState<R> {
  readonly record: LkgRecord | null;
  readonly runtime: R | null;
}

export interface ManifestTriggers {
  focus: () => void;
  online: () => void;
}

export interface PlaybackManifestFollowerOptions<R> {
  species: Species;
  convert: ConvertManifest<R>;
  onState: (state: ManifestState<R>) => void;
  fetch?: FetchPlaybackManifest;
  store?: ManifestStore;
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
  // Focus and visibility changes call `focus`, the network coming back calls `online`;
  // answers what removes the listeners.
  watch?: (triggers: ManifestTriggers) => () => void;
  isVisible?: () => boolean;
}

export interface PlaybackManifestFollower<R> {
  state(): ManifestState<R>;
  // Runs a refresh unless one is running; resolves when it ended.
  refresh(): Promise<void>;
  stop(): void;
}

function watchWindow(triggers: ManifestTriggers): () => void {
  window.addEventListener('focus', triggers.focus);
  document.addEventListener('visibilitychange', triggers.focus);
  window.addEventListener('online', triggers.online);
  return () => {
    window.removeEventListener('focus', triggers.focus);
    document.removeEventListener('visibilitychange', triggers.focus);
    window.removeEventListener('online', triggers.online);
  };
}

type Converted<R> = { ok: true; runtime: R } | { ok: false; error: unknown };

export function startPlaybackManifestFollower<R>(
  options: PlaybackManifestFollowerOptions<R>,
): PlaybackManifestFollower<R> {
  const { species } = options;
  const fetchManifest = options.fetch ?? fetchPlaybackManifest;
  const store = options.store ?? manifestStore(species);
  const now = options.now ?? Date.now;
  const setTimer = options.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const clearTimer =
    options.clearTimer ?? ((timer: unknown) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  const isVisible = options.isVisible ?? (() => document.visibilityState === 'visible');

  let stopped = false;
  let running: Promise<void> | null = null;
  let timer: unknown = null;
  let lastCheckMs: number | null = null;
  let state: ManifestState<R> = { record: null, runtime: null };

  const convert = (response: ManifestResponse): Converted<R> => {
    try {
      return { ok: true, runtime: options.convert(response) };
    } catch (error) {
      return { ok: false, error };
    }
  };

  const setState = (next: ManifestState<R>) => {
    state = next;
    options.onState(next);
  };

  // Start: an accepted manifest the runtime cannot use is quarantined as refused.
  {
    const lkg = store.readLkg().record;
    const rejected = store.readRejected().record;
    if (lkg !== null) {
      const converted = convert(lkg.response);
      if (!converted.ok) {
        console.warn(
          `[pet:playback-manifest] quarantining cached runtime-incompatible LKG species=${species} etag=${lkg.etag}`,
        );
        try {
          store.writeRejected({
            schema: 1,
            etag: lkg.etag,
            ...manifestIdentity(lkg.response),
            reason: 'runtime-incompatible',
            rejectedAtMs: now(),
          });
        } catch (error) {
          console.warn(`[pet:playback-manifest] failed to cache rejection for ${species}:`, error);
        }
        setState({ record: lkg, runtime: null });
      } else {
        if (rejected !== null && rejected.etag === lkg.etag) {
          store.removeRejected();
        }
        setState({ record: lkg, runtime: converted.runtime });
      }
    }
    const checkedLkg = store.readLkg().record;
    const checkedRejected = store.readRejected().record;
    const times = [checkedLkg?.lastCheckedAtMs, checkedRejected?.rejectedAtMs].filter(
      (time): time is number => time !== undefined,
    );
    lastCheckMs = times.length === 0 ? null : Math.max(...times);
  }

  const due = () => lastCheckMs === null || now() - lastCheckMs >= MANIFEST_REFRESH_MS;

  const schedule = (delayMs: number) => {
    if (stopped) {
      return;
    }
    if (timer !== null) {
      clearTimer(timer);
    }
    timer = setTimer(() => {
      timer = null;
      void refresh();
    }, Math.max(0, delayMs));
  };

  // Writes what the answer says and answers the window's state afterwards; throws when the
  // answer does not make a valid record.
  const apply = (
    answer: PlaybackManifestFetchResult,
    askedWithLkg: LkgRecord | null,
    checkedAtMs: number,
  ): ManifestState<R> => {
    let result = answer;
    let runtime: R | null = null;
    if (result.kind === 'updated') {
      const converted = convert(result.response);
      if (converted.ok) {
        runtime = converted.runtime;
      } else {
        console.warn(
          `[pet:playback-manifest] quarantined incompatible runtime species=${species}:`,
          converted.error,
        );
        result = {
          kind: 'rejected',
          etag: result.etag,
          identity: manifestIdentity(result.response),
          reason: 'runtime-incompatible',
        };
      }
    }
    switch (result.kind) {
      case 'updated': {
        const record = checkLkgRecord(species, {
          schema: 1,
          response: result.response,
          etag: result.etag,
          lastFetchedAtMs: checkedAtMs,
          lastCheckedAtMs: checkedAtMs,
        });
        try {
          store.writeLkg(record);
          store.removeRejected();
        } catch (error) {
          console.warn(`[pet:playback-manifest] failed to cache LKG for ${species}:`, error);
        }
        return { record, runtime };
      }
      case 'rejected': {
        const record = checkRejectedRecord({
          schema: 1,
          etag: result.etag,
          ...result.identity,
          reason: result.reason,
          rejectedAtMs: checkedAtMs,
        });
        try {
          store.writeRejected(record);
        } catch (error) {
          console.warn(`[pet:playback-manifest] failed to cache rejection for ${species}:`, error);
        }
        return state;
      }
      case 'not-modified': {
        const current = store.readLkg().record;
        if (askedWithLkg !== null && current !== null && current.etag === askedWithLkg.etag) {
          const record = checkLkgRecord(species, { ...current, lastCheckedAtMs: checkedAtMs });
          try {
            store.writeLkg(record);
          } catch (error) {
            console.warn(`[pet:playback-manifest] failed to cache LKG for ${species}:`, error);
          }
          return { record, runtime: state.runtime };
        }
        return state;
      }
      default:
        return state;
    }
  };

  const runRefresh = async () => {
    const lkg = store.readLkg().record;
    const rejected = store.readRejected().record;
    // The refused record's ETag goes first, so the back end can answer 304 for it.
    const conditionalEtag = rejected?.etag ?? lkg?.etag ?? null;
    const askedWithLkg = rejected === null ? lkg : null;
    try {
      const answer = await fetchManifest(species, { etag: conditionalEtag });
      const checkedAtMs = now();
      // An unchanged accepted manifest keeps the runtime form it already has.
      const next = apply(answer, askedWithLkg, checkedAtMs);
      if (!stopped) {
        lastCheckMs = checkedAtMs;
        setState(next);
      }
    } catch (error) {
      console.warn(
        `[pet:playback-manifest] refresh failed; preserving current runtime species=${species}:`,
        error,
      );
    }
  };

  const refresh = (): Promise<void> => {
    if (running !== null) {
      return running;
    }
    if (timer !== null) {
      clearTimer(timer);
      timer = null;
    }
    running = runRefresh().finally(() => {
      running = null;
      schedule(MANIFEST_REFRESH_MS);
    });
    return running;
  };

  const stopWatching = (options.watch ?? watchWindow)({
    focus: () => {
      if (!stopped && running === null && isVisible() && due()) {
        void refresh();
      }
    },
    online: () => {
      if (!stopped && running === null) {
        void refresh();
      }
    },
  });

  if (due()) {
    void refresh();
  } else {
    schedule((lastCheckMs ?? 0) + MANIFEST_REFRESH_MS - now());
  }

  return {
    state: () => state,
    refresh,
    stop() {
      stopped = true;
      stopWatching();
      if (timer !== null) {
        clearTimer(timer);
        timer = null;
      }
    },
  };
}
