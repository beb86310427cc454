// The start-up work whose modules exist, bound to one mounted shell. Each step hands back what
// stops it; runStartupSteps keeps the order and the surfaces.
import { setFirebaseAuthLocale } from '../frame/auth';
import { invoke, listen, type UnlistenFn } from '../frame/bridge';
import { currentLocale, subscribeLocale } from '../frame/i18n';
import type { AnalyticsSeam } from './analytics';
import { followSettings, type FollowSettingsOptions } from './followSettings';
import type { HeartbeatQueue } from './heartbeatQueue';
import {
  INITIAL_MAIN_WINDOW_PRESENTATION,
  applyPresentation,
  type PresentationState,
  readPresentationPayload,
  seedPresentation,
} from './mainWindowPresentation';
import { listenForQuit } from './quitHandling';
import type { BuiltStartupWork, Cleanup } from './startupTasks';
import { pageScreensaverMirror } from '../wellness/stateMirror';

export const HEARTBEAT_SAMPLES_EVENT = 'app://heartbeat-samples-ready';
export const MAIN_WINDOW_PRESENTED_EVENT = 'app://main-window-presented';
export const HEARTBEAT_DRAIN_INTERVAL_MS = 60_000;
export const ALIVE_DAY_CHECK_MS = 10 * 60 * 1000;

export interface ShellStartupContext
  extends Pick<FollowSettingsOptions, 'currentUid' | 'applyChange' | 'applyRead' | 'markLoaded'> {
  queue: HeartbeatQueue;
  analytics: AnalyticsSeam;
  // Mounts the Ask gate and its relays; answers what stops them.
  askRelays(): Cleanup;
  // Runs every ALIVE_DAY_CHECK_MS in the main window (the first run is at settings load).
  checkAliveDay(): void;
  presentation: PresentationHooks;
}

// Registers a listener; the cleanup releases it even when registration finishes after unmount.
function listenWhileMounted(
  event: string,
  handler: Parameters<typeof listen>[1],
  failureLog: string,
  onRegistered: (registered: boolean) => void = () => undefined,
): Cleanup {
  let mounted = true;
  let release: UnlistenFn | null = null;
  listen(event, handler).then(
    (unlisten) => {
      if (mounted) {
        release = unlisten;
        onRegistered(true);
      } else {
        void unlisten();
      }
    },
    (error: unknown) => {
      console.error(failureLog, error);
      if (mounted) {
        onRegistered(false);
      }
    },
  );
  return () => {
    mounted = false;
    if (release !== null) {
      void release();
    }
  };
}

function heartbeatDrainTriggers(queue: HeartbeatQueue): Cleanup {
  let mounted = true;
  // A drain still under way when the window's interface goes logs nothing.
  const queueDrain = () => {
    queue.drain().catch((error: unknown) => {
      if (mounted) {
        console.error('[analytics] failed to drain native heartbeat', error);
      }
    });
  };
  const stopListening = listenWhileMounted(
    HEARTBEAT_SAMPLES_EVENT,
    queueDrain,
    '[analytics] failed to subscribe for heartbeat samples',
    // Registered or not, one drain runs now.
    queueDrain,
  );
  const onVisible = () => {
    if (document.visibilityState === 'visible') {
      queueDrain();
    }
  };
  const onEvent = queueDrain;
  document.addEventListener('visibilitychange', onVisible);
  window.addEventListener('pageshow', onEvent);
  window.addEventListener('online', onEvent);
  const timer = setInterval(onEvent, HEARTBEAT_DRAIN_INTERVAL_MS);
  return () => {
    mounted = false;
    stopListening();
    document.removeEventListener('visibilitychange', onVisible);
    window.removeEventListener('pageshow', onEvent);
    window.removeEventListener('online', onEvent);
    clearInterval(timer);
  };
}

// What the main window's presentations change outside the record, which the skill tutorials
// (not built yet) will also read.
export interface PresentationHooks {
  surveyInvitationOpen(): boolean;
  // The presentation cycle, at least 1 once the window was presented.
  onCycle(cycle: number): void;
  onSurveyHandledUpTo(presentationId: number): void;
  onReturnToIdentityList(): void;
}

function presentationFollower(hooks: PresentationHooks): Cleanup {
  let state: PresentationState = {
    presentation: INITIAL_MAIN_WINDOW_PRESENTATION,
    presentationCycle: 0,
    surveyInvitationOpen: false,
  };
  let live = true;
  const publish = (next: PresentationState) => {
    state = next;
    if (live) {
      hooks.onCycle(state.presentationCycle);
    }
  };
  const seed = () => {
    invoke<unknown>('plugin:window|is_visible').then(
      (visible) => {
        if (live) {
          publish(
            seedPresentation(state, {
              windowVisible: visible === true,
              documentVisible: document.visibilityState === 'visible',
              hasFocus: document.hasFocus(),
            }),
          );
        }
      },
      (error: unknown) => console.error('[survey] failed to seed main-window presentation', error),
    );
  };
  const afterRegistration = () => {
    invoke('get_main_window_presentation_id').catch((error: unknown) => {
      console.warn('[skills:tutorial] Main presentation unavailable', error);
    });
    seed();
  };
  const stopListening = listenWhileMounted(
    MAIN_WINDOW_PRESENTED_EVENT,
    (record) => {
      const accepted = readPresentationPayload(record.payload);
      if (accepted === null) {
        return;
      }
      const update = applyPresentation(
        { ...state, surveyInvitationOpen: hooks.surveyInvitationOpen() },
        accepted,
      );
      // The survey learns what is handled before it sees the new cycle.
      if (update.surveyHandledUpTo !== null) {
        hooks.onSurveyHandledUpTo(update.surveyHandledUpTo);
      }
      if (update.returnToIdentityList) {
        hooks.onReturnToIdentityList();
      }
      publish(update.state);
    },
    '[survey] failed to listen for main-window presentations',
    afterRegistration,
  );
  window.addEventListener('focus', seed);
  document.addEventListener('visibilitychange', seed);
  return () => {
    live = false;
    stopListening();
    window.removeEventListener('focus', seed);
    document.removeEventListener('visibilitychange', seed);
  };
}

export function shellStartupWork(context: ShellStartupContext): BuiltStartupWork {
  return {
    skillAndAskRelays: () => context.askRelays(),
    followSettings: (surface) => {
      const follower = followSettings({
        currentUid: context.currentUid,
        applyChange: context.applyChange,
        applyRead: context.applyRead,
        markLoaded: context.markLoaded,
        screensaver: pageScreensaverMirror(),
        listenForQuit:
          surface === 'main' ? () => listenForQuit(context.queue, context.analytics) : undefined,
      });
      return () => follower.stop();
    },
    identityServiceLocale: () => {
      setFirebaseAuthLocale(currentLocale());
      return subscribeLocale(() => setFirebaseAuthLocale(currentLocale()));
    },
    companionPresence: (surface) => {
      if (surface !== 'main') {
        return undefined;
      }
      const timer = setInterval(() => context.checkAliveDay(), ALIVE_DAY_CHECK_MS);
      return () => clearInterval(timer);
    },
    heartbeatDrainTriggers: () => heartbeatDrainTriggers(context.queue),
    presentationAndSurveys: () => presentationFollower(context.presentation),
  };
}
