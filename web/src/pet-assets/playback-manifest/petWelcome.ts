// A pet's welcome: the main window marks a pet that has just moved in, and the pet window starts
// its welcome when it first draws that pet. The day schedule's welcome period applies for the
// policy's duration from that moment.
import { z } from 'zod';

import { frameKeys, readRecord, type StorageArea, writeRecord } from '../../frame/storage';

const welcomeSchema = z
  .object({
    pending: z.boolean(),
    startedAtMs: z.number().positive().finite().nullable(),
  })
  .strict();

export type PetWelcome = z.infer<typeof welcomeSchema>;

export function readPetWelcome(area: StorageArea, petId: string): PetWelcome | null {
  return readRecord(area, frameKeys.petWelcome(petId), welcomeSchema);
}

// The pet is moving in: its welcome starts when the pet window first shows it.
export function markPetWelcomePending(area: StorageArea, petId: string): void {
  const welcome: PetWelcome = { pending: true, startedAtMs: null };
  writeRecord(area, frameKeys.petWelcome(petId), welcome, '[pets] failed to note the welcome');
}

// The pet is on screen: a pending welcome starts now. Answers when the pet's welcome started,
// or null when it has none.
export function startPetWelcome(area: StorageArea, petId: string, nowMs: number): number | null {
  const welcome = readPetWelcome(area, petId);
  if (welcome === null) {
    return null;
  }
  if (!welcome.pending) {
    return welcome.startedAtMs;
  }
  const started: PetWelcome = { pending: false, startedAtMs: nowMs };
  writeRecord(area, frameKeys.petWelcome(petId), started, '[pets] failed to start the welcome');
  return nowMs;
}
