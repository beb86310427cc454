// The update controller of the main window, for the shell: the triggers, the pet relay and
// the appear events, bound to the page's life. Inert in the pet and screensaver windows.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import { invoke } from '../frame/bridge';
import { releaseKey, resourceHub } from '../frame/resources';
import type { UpdatePrompt } from './attemptRecord';
import { MainAppearWatch } from './appearWatch';
import { MainPromptRelay, type RelayBridge } from './mainPromptRelay';
import { realControllerDeps, realRelayBridge } from './realDeps';
import {
  CONTROLLER_TICK_MS,
  UpdateController,
  type UpdateControllerDeps,
  type UpdateSource,
} from './updateController';

export interface ReleaseNotices {
  subscribe(key: string, listener: () => void): () => void;
  setReleaseTarget(platform: 'linux', version: string): void;
}

export interface UpdateControllerOptions {
  isScreensaver: boolean;
  isPet: boolean;
  openExternalUrl(url: string): Promise<void>;
  track(name: string, properties: Record<string, unknown>): void;
  deferPetPrompt?: boolean;
  suppressMainPrompt?: boolean;
  // Tests give their own; the page's real services otherwise.
  deps?: Partial<UpdateControllerDeps>;
  relayBridge?: RelayBridge;
  notices?: ReleaseNotices;
  isWindowVisible?: () => Promise<boolean>;
}

export interface UpdateControllerHandle {
  availableUpdate: UpdatePrompt | null;
  updateRunning: boolean;
  runUpdate(source?: UpdateSource): void;
}

const INERT = { prompt: null, actionRunning: false };

export function useUpdateController(options: UpdateControllerOptions): UpdateControllerHandle {
  const inert = options.isPet || options.isScreensaver;
  const latest = useRef(options);
  latest.current = options;
  const [controller] = useState(() => {
    if (inert) {
      return null;
    }
    const notices = options.notices ?? resourceHub;
    return new UpdateController({
      ...realControllerDeps((name, properties) => latest.current.track(name, properties)),
      openExternalUrl: (url) => latest.current.openExternalUrl(url),
      onRunningVersion: (version) => notices.setReleaseTarget('linux', version),
      ...options.deps,
    });
  });
  const subscribe = useCallback(
    (listener: () => void) => controller?.subscribe(listener) ?? (() => undefined),
    [controller],
  );
  const state = useSyncExternalStore(subscribe, () => controller?.snapshot() ?? INERT);
  const deferPetPrompt = options.deferPetPrompt ?? false;
  const suppressMainPrompt = options.suppressMainPrompt ?? false;

  const relay = useMemo(
    () =>
      controller === null
        ? null
        : new MainPromptRelay({
            bridge: options.relayBridge ?? realRelayBridge,
            prompt: () => controller.snapshot().prompt,
            deferPetPrompt: () => latest.current.deferPetPrompt ?? false,
            runUpdate: (source) => void controller.runUpdate(source),
            track: (name, properties) => latest.current.track(name, properties),
          }),
    // The relay lives as long as the controller.
    [controller],
  );
  const appear = useMemo(
    () =>
      new MainAppearWatch(
        options.isWindowVisible ??
          (() => invoke<boolean>('plugin:window|is_visible').then((visible) => visible === true)),
        (name, properties) => latest.current.track(name, properties),
      ),
    [],
  );

  useEffect(() => {
    if (controller === null || relay === null) {
      return undefined;
    }
    const notices = latest.current.notices ?? resourceHub;
    relay.start();
    void controller.start();
    const onFocus = () => {
      controller.onFocusOrVisibility(document.visibilityState === 'visible');
      void appear.look();
    };
    const onOnline = () => controller.onOnline();
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onFocus);
    window.addEventListener('online', onOnline);
    const tick = setInterval(() => controller.tick(), CONTROLLER_TICK_MS);
    const stopNotices = notices.subscribe(releaseKey('linux'), () => controller.onReleaseNotice());
    return () => {
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onFocus);
      window.removeEventListener('online', onOnline);
      clearInterval(tick);
      stopNotices();
      relay.end();
      controller.dispose();
    };
  }, [controller, relay, appear]);

  useEffect(() => {
    relay?.send();
  }, [relay, state.prompt, deferPetPrompt]);

  useEffect(() => {
    if (controller !== null) {
      appear.follow(state.prompt, suppressMainPrompt);
    }
  }, [controller, appear, state.prompt, suppressMainPrompt]);

  return {
    availableUpdate: state.prompt,
    updateRunning: state.actionRunning,
    runUpdate: (source = 'main_app') => void controller?.runUpdate(source),
  };
}
