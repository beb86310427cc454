// How the pet window gets the configuration of its pet's species: the main window owns the
// monitor and answers requests; the pet window asks until it has one.
import { z } from 'zod';

import { checkPayload, emitTo, listen, type UnlistenFn } from '../../frame/bridge';
import { type ActiveResourceConfig, activeResourceConfig, type Species, species } from './schema';

export const CONFIG_REQUEST_EVENT = 'resources://active-config-request';
export const CONFIG_CHANGED_EVENT = 'resources://active-config-changed';
export const MAIN_LABEL = 'main';
export const PET_LABEL = 'pet';
export const PET_REQUEST_RETRY_MS = 1000;
export const PET_REQUEST_LIMIT = 30;

const configRequest = z.strictObject({ species });

export interface WindowMessaging {
  listen(event: string, handler: (payload: unknown) => void): Promise<UnlistenFn>;
  emitTo(target: string, event: string, payload: unknown): Promise<void>;
}

export const bridgeMessaging: WindowMessaging = {
  listen: (event, handler) => listen(event, (record) => handler(record.payload)),
  emitTo,
};

export interface ConfigServer {
  // Sends one configuration to the pet window.
  send(config: ActiveResourceConfig): void;
  stop(): void;
}

// Main window: answers the pet window's requests with the species' current configuration, or,
// when there is none, with what a focus check brings.
export function serveConfigsToPetWindow(options: {
  current: (kind: Species) => ActiveResourceConfig | null;
  checkFocus: (kind: Species) => Promise<ActiveResourceConfig | null>;
  messaging?: WindowMessaging;
}): ConfigServer {
  const messaging = options.messaging ?? bridgeMessaging;
  let stopped = false;
  let release: UnlistenFn | null = null;

  const send = (config: ActiveResourceConfig) => {
    messaging.emitTo(PET_LABEL, CONFIG_CHANGED_EVENT, config).catch((error: unknown) => {
      console.warn(`[resources] failed to send ${config.species} active config to pet`, error);
    });
  };

  messaging
    .listen(CONFIG_REQUEST_EVENT, (payload) => {
      const request = checkPayload(configRequest, payload);
      if (stopped || request === undefined) {
        return;
      }
      const known = options.current(request.species);
      if (known !== null) {
        send(known);
        return;
      }
      void options.checkFocus(request.species).then((config) => {
        if (!stopped && config !== null) {
          send(config);
        }
      });
    })
    .then(
      (unlisten) => {
        if (stopped) {
          void unlisten();
        } else {
          release = unlisten;
        }
      },
      (error: unknown) => console.warn('[resources] failed to initialize pet config bridge', error),
    );

  return {
    send(config) {
      if (!stopped) {
        send(config);
      }
    },
    stop() {
      stopped = true;
      if (release !== null) {
        void release();
        release = null;
      }
    },
  };
}

export interface PetWindowConfigOptions {
  species: Species;
  // The stored configuration of the species, used at once when there is one.
  stored: ActiveResourceConfig | null;
  onConfig: (config: ActiveResourceConfig) => void;
  messaging?: WindowMessaging;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
  // Window focus and the network coming back; answers what removes the listeners.
  onWake?: (wake: () => void) => () => void;
}

function windowWake(wake: () => void): () => void {
  window.addEventListener('focus', wake);
  window.addEventListener('online', wake);
  return () => {
    window.removeEventListener('focus', wake);
    window.removeEventListener('online', wake);
  };
}

// Pet window: listens for configurations of its species, then asks the main window once, and
// again 1000 ms after each request settled, until one arrives or 30 requests were sent. Each
// focus and each return of the network asks once more, outside that count.
export function followPetWindowConfig(options: PetWindowConfigOptions): () => void {
  const messaging = options.messaging ?? bridgeMessaging;
  const setTimer = options.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const clearTimer =
    options.clearTimer ?? ((timer: unknown) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  let stopped = false;
  let received = false;
  let sent = 0;
  let timer: unknown = null;
  let release: UnlistenFn | null = null;

  if (options.stored !== null && options.stored.species === options.species) {
    options.onConfig(options.stored);
  }

  const request = () =>
    messaging
      .emitTo(MAIN_LABEL, CONFIG_REQUEST_EVENT, { species: options.species })
      .catch((error: unknown) => {
        console.warn(`[resources] failed to request ${options.species} playback config`, error);
      });

  const counted = () => {
    timer = null;
    if (stopped || received || sent >= PET_REQUEST_LIMIT) {
      return;
    }
    sent += 1;
    void request().then(() => {
      if (!stopped && !received && sent < PET_REQUEST_LIMIT) {
        timer = setTimer(counted, PET_REQUEST_RETRY_MS);
      }
    });
  };

  const stopWake = (options.onWake ?? windowWake)(() => {
    if (!stopped) {
      void request();
    }
  });

  messaging
    .listen(CONFIG_CHANGED_EVENT, (payload) => {
      const config = checkPayload(activeResourceConfig, payload);
      if (stopped || config === undefined || config.species !== options.species) {
        return;
      }
      received = true;
      if (timer !== null) {
        clearTimer(timer);
        timer = null;
      }
      options.onConfig(config);
    })
    .then(
      (unlisten) => {
        if (stopped) {
          void unlisten();
          return;
        }
        release = unlisten;
        counted();
      },
      (error: unknown) =>
        console.warn('[resources] failed to initialize playback config bridge', error),
    );

  return () => {
    stopped = true;
    stopWake();
    if (timer !== null) {
      clearTimer(timer);
      timer = null;
    }
    if (release !== null) {
      void release();
      release = null;
    }
  };
}
