// Whether the pet's clips can play on screen: not while the displays sleep or the pet window is
// hidden. A clip interrupted by either resumes once both are back.
import { ListenerScope } from '../../frame/bridge';

export const PLAYBACK_POWER_EVENT = 'pet://playback-power-event';

export interface PlaybackGate {
  playable(): boolean;
  // Called on every change of `playable()`.
  onChange(listener: () => void): () => void;
}

// Settles once the gate lets playback go on (at once when it already does).
export function whenPlayable(gate: PlaybackGate): Promise<void> {
  if (gate.playable()) {
    return Promise.resolve();
  }
  return new Promise<void>((resolve) => {
    const off = gate.onChange(() => {
      if (gate.playable()) {
        off();
        resolve();
      }
    });
  });
}

export const ALWAYS_PLAYABLE: PlaybackGate = {
  playable: () => true,
  onChange: () => () => {},
};

// A power payload that does not say the displays are off leaves them as they were.
function displayActiveOf(payload: unknown): boolean | null {
  if (typeof payload !== 'object' || payload === null) {
    return null;
  }
  const { displayActive } = payload as Record<string, unknown>;
  return typeof displayActive === 'boolean' ? displayActive : null;
}

export interface PetPlaybackGate extends PlaybackGate {
  // Whether the user has the pet on the desktop: the engine keeps the page "visible" while the
  // native side hides the pet window, so the page's document alone does not tell.
  setPetShown(shown: boolean): void;
  dispose(): void;
}

// The page's gate: the pet shown, the document's visibility and the native display power events.
export function petPlaybackGate(visibility: Document = document): PetPlaybackGate {
  const listeners = new Set<() => void>();
  let displaysActive = true;
  let petShown = true;
  let last = !visibility.hidden;
  const playable = () => displaysActive && petShown && !visibility.hidden;
  const changed = () => {
    const now = playable();
    if (now !== last) {
      last = now;
      for (const listener of [...listeners]) {
        listener();
      }
    }
  };
  visibility.addEventListener('visibilitychange', changed);
  const scope = new ListenerScope('pet-playback');
  void scope.listen(PLAYBACK_POWER_EVENT, (record) => {
    const active = displayActiveOf(record.payload);
    if (active !== null) {
      displaysActive = active;
      changed();
    }
  });
  return {
    playable,
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setPetShown(shown) {
      petShown = shown;
      changed();
    },
    dispose() {
      visibility.removeEventListener('visibilitychange', changed);
      scope.end();
      listeners.clear();
    },
  };
}
