// The producer's side of a relay into the main window: it says hello every 250 ms until the
// main window answers ready (or, where allowed, until it stops waiting), then sends what it
// held and everything after at once.
import { emitTo, listen, type UnlistenFn } from '../bridge';

export const HELLO_INTERVAL_MS = 250;

export interface RelayOptions {
  event: string;
  hello: string;
  ready: string;
  // Stop waiting for the ready after this long and send anyway.
  giveUpAfterMs?: number;
}

export interface MainWindowRelay {
  send(payload: unknown): void;
  readonly ready: boolean;
  dispose(): void;
}

export function createMainWindowRelay(options: RelayOptions): MainWindowRelay {
  const held: unknown[] = [];
  let open = false;
  let disposed = false;
  let helloTimer: ReturnType<typeof setInterval> | null = null;
  let giveUpTimer: ReturnType<typeof setTimeout> | null = null;
  let release: UnlistenFn | null = null;

  const emit = (payload: unknown) => {
    emitTo('main', options.event, payload).catch(() => {});
  };
  const hello = () => {
    emitTo('main', options.hello).catch(() => {});
  };
  const stopWaiting = () => {
    if (helloTimer !== null) {
      clearInterval(helloTimer);
      helloTimer = null;
    }
    if (giveUpTimer !== null) {
      clearTimeout(giveUpTimer);
      giveUpTimer = null;
    }
  };
  const openRelay = () => {
    if (open || disposed) {
      return;
    }
    open = true;
    stopWaiting();
    for (const payload of held.splice(0)) {
      emit(payload);
    }
  };

  listen(options.ready, () => openRelay()).then(
    (unlisten) => {
      if (disposed) {
        void unlisten();
      } else {
        release = unlisten;
      }
    },
    () => {},
  );

  const startWaiting = () => {
    if (helloTimer !== null || open) {
      return;
    }
    hello();
    helloTimer = setInterval(hello, HELLO_INTERVAL_MS);
    if (options.giveUpAfterMs !== undefined) {
      giveUpTimer = setTimeout(openRelay, options.giveUpAfterMs);
    }
  };

  return {
    send(payload) {
      if (disposed) {
        return;
      }
      if (open) {
        emit(payload);
        return;
      }
      held.push(payload);
      startWaiting();
    },
    get ready() {
      return open;
    },
    dispose() {
      disposed = true;
      stopWaiting();
      held.length = 0;
      void release?.();
    },
  };
}

export const PET_DISPLAY_RELAY: RelayOptions = {
  event: 'pet-display://analytics',
  hello: 'pet-display://analytics-hello',
  ready: 'pet-display://analytics-ready',
};

export const PLAYBACK_DIAGNOSTIC_RELAY: RelayOptions = {
  event: 'playback://diagnostic',
  hello: 'playback://diagnostic-hello',
  ready: 'playback://diagnostic-ready',
  giveUpAfterMs: 2_000,
};
