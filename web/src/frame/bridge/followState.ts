import type { EventHandler } from './eventRecord';
import type { ListenerScope } from './listenerScope';

export interface FollowStateOptions<S, P> {
  event: string;
  onChange: EventHandler<P>;
  read: () => Promise<S>;
  onState: (state: S) => void;
  // Log text of a failed registration, after the scope's area tag.
  failure?: string;
}

// A native state and its changes: subscribe first, then read. Events and command answers are
// not ordered with respect to each other, so a read during which a change arrived is dropped:
// the change is newer. Resolves to whether the read was applied; a failed read rejects.
export async function followState<S, P = unknown>(
  scope: ListenerScope,
  options: FollowStateOptions<S, P>,
): Promise<boolean> {
  let changes = 0;
  await scope.listen<P>(
    options.event,
    (record) => {
      changes += 1;
      options.onChange(record);
    },
    options.failure,
  );
  if (scope.ended) {
    return false;
  }
  const before = changes;
  const state = await options.read();
  if (scope.ended || changes !== before) {
    return false;
  }
  options.onState(state);
  return true;
}
