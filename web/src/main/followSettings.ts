// How a surface's copy of the settings follows the native side: change events are applied as
// they come, and the start-up read only counts when no change event overtook it.
import { checkPayload, invoke, listen, type UnlistenFn } from '../frame/bridge';
import { type PetMutationResult, petMutationResultSchema } from './petMutation';
import { normalizeSettingsView, type SettingsView } from './settingsView';

// The screensaver state tracker (the page's state mirror). The default, for callers that do
// not follow the overlay, ignores states and snapshots and stays at revision 0.
export interface ScreensaverTracker {
  handleState(payload: unknown): void;
  revision(): number;
  mergeSnapshot(snapshot: unknown, revision: number): void;
}

export const NO_SCREENSAVER_TRACKER: ScreensaverTracker = {
  handleState: () => undefined,
  revision: () => 0,
  mergeSnapshot: () => undefined,
};

export interface FollowSettingsOptions {
  currentUid: () => string | null;
  // Applies an accepted change event (applyPetMutation in the shell).
  applyChange: (result: PetMutationResult) => void;
  // The start-up read, when no change event arrived while it ran.
  applyRead: (view: SettingsView) => void;
  // Runs once the start-up reads answered, or failed.
  markLoaded: () => void;
  screensaver?: ScreensaverTracker;
  // The screensaver snapshot read beside the settings; get_screensaver_state by default.
  readScreensaverSnapshot?: () => Promise<unknown>;
  // Main window only: registers the quit listener once the reads are done.
  listenForQuit?: () => Promise<UnlistenFn | null>;
}

export interface SettingsFollower {
  // Settles when the start-up steps are done (for tests and the start-up order).
  readonly started: Promise<void>;
  stop(): void;
}

async function subscribe(
  event: string,
  handler: Parameters<typeof listen>[1],
  failureLog: string,
): Promise<UnlistenFn | null> {
  try {
    return await listen(event, handler);
  } catch (error) {
    console.error(failureLog, error);
    return null;
  }
}

export function followSettings(options: FollowSettingsOptions): SettingsFollower {
  const screensaver = options.screensaver ?? NO_SCREENSAVER_TRACKER;
  const readScreensaverSnapshot =
    options.readScreensaverSnapshot ?? (() => invoke('get_screensaver_state'));
  const releases: UnlistenFn[] = [];
  let mounted = true;
  let changes = 0;

  const keep = (release: UnlistenFn | null) => {
    if (release === null) {
      return;
    }
    if (mounted) {
      releases.push(release);
    } else {
      void release();
    }
  };

  async function start(): Promise<void> {
    keep(
      await subscribe(
        'screensaver://state',
        (record) => {
          if (mounted) {
            screensaver.handleState(record.payload);
          }
        },
        '[screensaver] failed to subscribe for changes',
      ),
    );
    if (!mounted) {
      return;
    }
    keep(
      await subscribe(
        'settings://changed',
        (record) => {
          const result = checkPayload(petMutationResultSchema, record.payload);
          if (!mounted || result === undefined || result.accountUid !== options.currentUid()) {
            return;
          }
          changes += 1;
          options.applyChange(result);
        },
        '[settings] failed to subscribe for changes',
      ),
    );
    if (!mounted) {
      return;
    }

    const changesBefore = changes;
    const revisionBefore = screensaver.revision();
    try {
      const [settings, snapshot] = await Promise.all([
        invoke('get_settings'),
        readScreensaverSnapshot(),
      ]);
      if (!mounted) {
        return;
      }
      // A change event that arrived meanwhile is newer than this read.
      if (changes === changesBefore) {
        options.applyRead(normalizeSettingsView(settings));
      }
      screensaver.mergeSnapshot(snapshot, revisionBefore);
    } catch (error) {
      if (!mounted) {
        return;
      }
      console.error('[settings] failed to read settings', error);
    }
    options.markLoaded();

    if (options.listenForQuit !== undefined) {
      keep(await options.listenForQuit());
    }
  }

  return {
    started: start(),
    stop() {
      mounted = false;
      for (const release of releases.splice(0)) {
        void release();
      }
    },
  };
}
