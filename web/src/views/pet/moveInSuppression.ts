// Whether the main window's move-in presentation keeps this window's pet off the desktop: its
// target names the active pet. The renderer diagnostics give an unmount in that state the
// reason "move_in_gate".
import { z } from 'zod';

import type { EventRecord, UnlistenFn } from '../../frame/bridge/eventRecord';

export const MOVE_IN_EVENT = 'pet-window://move-in-presentation';
export const MOVE_IN_TARGET_COMMAND = 'get_pet_move_in_target';

const targetSchema = z
  .strictObject({ petId: z.string().min(1), requestId: z.int().min(0) })
  .nullable();

type Target = z.infer<typeof targetSchema>;

export interface MoveInBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: (record: EventRecord) => void): Promise<UnlistenFn>;
}

// The active pet by both of its ids (local and server), or none.
export type ActivePetIds = () => readonly string[];

// Follows the target: the event, then the read, which counts only when no event came first.
// `apply` hears every change of the answer.
export function followMoveInSuppression(
  bridge: MoveInBridge,
  activePetIds: ActivePetIds,
  apply: (suppressed: boolean) => void,
): { refresh(): void; stop(): void } {
  let target: Target = null;
  let heard = false;
  let stopped = false;
  let last: boolean | null = null;
  let release: UnlistenFn | null = null;
  const refresh = () => {
    if (stopped) {
      return;
    }
    const suppressed = target !== null && activePetIds().includes(target.petId);
    if (suppressed !== last) {
      last = suppressed;
      apply(suppressed);
    }
  };
  const take = (value: unknown) => {
    const parsed = targetSchema.safeParse(value);
    if (!parsed.success) {
      console.warn('[pet] ignored invalid move-in presentation', value);
      return false;
    }
    target = parsed.data;
    refresh();
    return true;
  };
  void bridge
    .listen(MOVE_IN_EVENT, (record) => {
      if (record.source === 'native' && take(record.payload)) {
        heard = true;
      }
    })
    .then(
      (unlisten) => {
        if (stopped) {
          void unlisten();
          return;
        }
        release = unlisten;
        return bridge.invoke<unknown>(MOVE_IN_TARGET_COMMAND).then((read) => {
          if (!heard && !stopped) {
            take(read);
          }
        });
      },
    )
    .catch((error: unknown) => console.warn('[pet] move-in presentation unavailable', error));
  return {
    refresh,
    stop() {
      stopped = true;
      void release?.();
    },
  };
}
