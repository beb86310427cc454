// The account's turn ratings: turn id → "up" or "down", newest last, at most 500 turns.
import { z } from 'zod';

import { featureKeys } from '../../frame/storage/keys';
import type { StorageArea } from '../../frame/storage/storageArea';

export type TurnRating = 'up' | 'down';
export const MAX_TURN_RATINGS = 500;

const ratingsSchema = z.record(z.string(), z.enum(['up', 'down']));

export function readTurnRatings(area: StorageArea, accountId: string): Record<string, TurnRating> {
  const text = area.read(featureKeys.askTurnRatings(accountId));
  if (text === null) {
    return {};
  }
  try {
    const parsed = ratingsSchema.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : {};
  } catch {
    return {};
  }
}

// A new rating of a turn replaces the old one and moves to the newest place.
export function storeTurnRating(area: StorageArea, accountId: string, turnId: string, rating: TurnRating): void {
  const entries = Object.entries(readTurnRatings(area, accountId)).filter(([id]) => id !== turnId);
  entries.push([turnId, rating]);
  const kept = entries.slice(-MAX_TURN_RATINGS);
  area.write(featureKeys.askTurnRatings(accountId), JSON.stringify(Object.fromEntries(kept)), '[ask] failed to keep a rating');
}
