// The page's copy of the overlay state. Events replace it as they come; a snapshot read at
// start-up counts only when no event arrived while it was being read, since any event is newer.
import type { ScreensaverTracker } from '../main/followSettings';
import {
  DEFAULT_SCREENSAVER_STATE,
  parseScreensaverState,
  type ScreensaverState,
} from './screensaverState';

export type MirrorListener = (state: ScreensaverState) => void;

export class ScreensaverStateMirror implements ScreensaverTracker {
  private state: ScreensaverState = DEFAULT_SCREENSAVER_STATE;
  private events = 0;
  private readonly listeners = new Set<MirrorListener>();

  current(): ScreensaverState {
    return this.state;
  }

  handleState(payload: unknown): void {
    const state = parseScreensaverState(payload);
    if (state === null) {
      console.warn('[screensaver] ignored invalid state event');
      return;
    }
    this.events += 1;
    this.replace(state);
  }

  // The number of events taken so far.
  revision(): number {
    return this.events;
  }

  mergeSnapshot(snapshot: unknown, revision: number): void {
    if (revision !== this.events) {
      return;
    }
    const state = parseScreensaverState(snapshot);
    if (state !== null) {
      this.replace(state);
    }
  }

  subscribe(listener: MirrorListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private replace(state: ScreensaverState): void {
    this.state = state;
    for (const listener of [...this.listeners]) {
      listener(state);
    }
  }
}

let shared: ScreensaverStateMirror | null = null;

// The page's one mirror: the settings follower feeds it, the views read it.
export function pageScreensaverMirror(): ScreensaverStateMirror {
  shared ??= new ScreensaverStateMirror();
  return shared;
}

// Tests start each page with a fresh mirror.
export function resetPageScreensaverMirror(): void {
  shared = null;
}
