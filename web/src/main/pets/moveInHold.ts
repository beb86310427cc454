// A move-in hold left by an earlier run of the main window (it ended during a move-in) keeps its
// pet hidden until something releases it; the window releases it when it starts.
import { z } from 'zod';

import { type Invoke, setMoveInTarget } from './nativePets';

const moveInTarget = z.strictObject({ petId: z.string(), requestId: z.number().int().positive() });

// Only a hold older than this page is released: the page's own move-ins use request ids of at
// least its start time, and a release with an older id never clears a newer hold anyway.
export async function releaseLeftoverMoveInHold(
  invoke: Invoke,
  pageStartedAt: number,
): Promise<boolean> {
  const target = moveInTarget.nullable().parse(await invoke('get_pet_move_in_target'));
  if (target === null || target.requestId >= pageStartedAt) {
    return false;
  }
  await setMoveInTarget(invoke, null, target.requestId);
  return true;
}
