// Which pet the window shows: the settings' active pet, unless a settings change carries the
// account's pet cache with an active pet of its own.
import { z } from 'zod';

// The settings object belongs to the native side and grows with it: only the key read here
// is checked, the rest passes through.
export const petSettingsSchema = z
  .object({
    activePetId: z.string(),
  })
  .passthrough();

const userPetCacheSchema = z.strictObject({
  userPets: z.array(z.unknown()),
  userPetOverrides: z.record(z.string(), z.unknown()),
  activePetId: z.string().nullable(),
});

export const settingsChangedSchema = z.strictObject({
  accountUid: z.string().nullable(),
  settings: petSettingsSchema,
  userPetCache: userPetCacheSchema.nullable(),
});

export type PetSettings = z.infer<typeof petSettingsSchema>;
export type SettingsChanged = z.infer<typeof settingsChangedSchema>;

// An empty id means no pet.
export function activePetIdOfSettings(settings: PetSettings): string {
  return settings.activePetId;
}

export function activePetIdOfChange(change: SettingsChanged): string {
  const cached = change.userPetCache?.activePetId;
  return cached !== null && cached !== undefined ? cached : change.settings.activePetId;
}
