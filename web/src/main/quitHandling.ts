// The main window's answer to a quit request: the native side exits 2 seconds after asking, so
// the last heartbeat and the analytics are settled in that window and nothing else is awaited.
import { listen, type UnlistenFn } from '../frame/bridge';
import { type AnalyticsSeam, NO_ANALYTICS } from './analytics';
import type { HeartbeatQueue } from './heartbeatQueue';

export const QUIT_REQUESTED_EVENT = 'app://quit-requested';

// Runs on the queue, after any drain already running: a forced drain, then "app_quit" and a
// flush whether or not the drain worked.
export function handleQuitRequest(
  queue: HeartbeatQueue,
  analytics: AnalyticsSeam = NO_ANALYTICS,
): Promise<void> {
  return queue.run(async () => {
    try {
      await queue.drainWithinTask({ force: true });
    } catch (error) {
      console.error('[analytics] failed to drain heartbeat on quit', error);
    }
    analytics.track('app_quit');
    await analytics.flushAnalytics();
  });
}

// Registers the quit listener. A registration that fails is logged and the page goes on
// without it.
export async function listenForQuit(
  queue: HeartbeatQueue,
  analytics: AnalyticsSeam = NO_ANALYTICS,
): Promise<UnlistenFn | null> {
  try {
    return await listen(QUIT_REQUESTED_EVENT, () => {
      void handleQuitRequest(queue, analytics).catch((error: unknown) => {
        console.error('[analytics] failed to flush on quit', error);
      });
    });
  } catch (error) {
    console.error('[analytics] failed to subscribe for quit', error);
    return null;
  }
}
