// A playback gate a test opens and closes, as the displays sleeping or the pet window hiding do.
export interface FakePlaybackGate {
  playable(): boolean;
  onChange(listener: () => void): () => void;
  set(playable: boolean): void;
}

export function fakePlaybackGate(): FakePlaybackGate {
  let open = true;
  const listeners = new Set<() => void>();
  return {
    playable: () => open,
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set(next) {
      if (next !== open) {
        open = next;
        for (const listener of [...listeners]) listener();
      }
    },
  };
}
