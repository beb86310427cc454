// What the shortcut-permission prompt remembers across sessions: the pet of the first
// tutorial, whether the daily prompt was ever shown, and how often the prompt opened.
import { z } from 'zod';

import {
  featureKeys,
  localArea,
  readRecord,
  type StorageArea,
  writeRecord,
} from '../../frame/storage';

const historySchema = z.object({
  tutorialPetId: z.string().nullable(),
  switchPromptShown: z.boolean(),
  viewCount: z.number().int().nonnegative().optional(),
});

export interface PermissionHistory {
  readonly tutorialPetId: string | null;
  readonly switchPromptShown: boolean;
  readonly viewCount: number;
}

const EMPTY: PermissionHistory = { tutorialPetId: null, switchPromptShown: false, viewCount: 0 };

export function readPermissionHistory(area: StorageArea = localArea): PermissionHistory {
  const stored = readRecord(area, featureKeys.doubleShiftPermission, historySchema);
  return stored === null ? EMPTY : { ...stored, viewCount: stored.viewCount ?? 0 };
}

export function updatePermissionHistory(
  change: Partial<PermissionHistory>,
  area: StorageArea = localArea,
): PermissionHistory {
  const next = { ...readPermissionHistory(area), ...change };
  writeRecord(
    area,
    featureKeys.doubleShiftPermission,
    next,
    '[shortcut-permission] could not persist prompt history',
  );
  return next;
}
