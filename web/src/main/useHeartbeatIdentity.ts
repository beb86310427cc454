// The usage heartbeat's side of a change of signed-in user: the samples so far are cut under the
// old identity and drained before analytics takes the new one, on the heartbeat's own queue.
import { useCallback, useMemo } from 'react';

import { invoke } from '../frame/bridge';
import { createHeartbeatQueue, type HeartbeatDrain, type HeartbeatQueue } from './heartbeatQueue';

export interface HeartbeatIdentity {
  queue: HeartbeatQueue;
  // Stable for the session hook, which reconfigures itself when it changes.
  beforeAnalyticsIdentityChange(uid: string | null): Promise<void>;
}

export function useHeartbeatIdentity(drain: HeartbeatDrain | undefined): HeartbeatIdentity {
  const queue = useMemo(() => createHeartbeatQueue(drain), [drain]);
  const beforeAnalyticsIdentityChange = useCallback(
    (uid: string | null) =>
      queue
        .run(async () => {
          await invoke('set_app_heartbeat_user_id', { userId: uid });
          await queue.drainWithinTask();
        })
        .catch((error: unknown) => {
          console.error('[analytics] failed to split heartbeat identity', error);
        }),
    [queue],
  );
  return { queue, beforeAnalyticsIdentityChange };
}
