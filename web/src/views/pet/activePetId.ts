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

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The species whose playback manifest the window follows: "dog" for a dog, "cat" otherwise.
// The pet is looked up in the account's cached pets, then in the settings' pets.
export function activePetSpecies(
  petId: string,
  settings: PetSettings,
  userPets: readonly unknown[] = [],
): 'cat' | 'dog' {
  const settingsPets = Array.isArray(settings.pets) ? (settings.pets as unknown[]) : [];
  const pet = [...userPets, ...settingsPets].find(
    (entry) => isRecord(entry) && (entry.id === petId || entry.serverId === petId),
  );
  return isRecord(pet) && pet.species === 'dog' ? 'dog' : 'cat';
}
