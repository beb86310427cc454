// The adoption catalog: its checked shape, the built-in companions and their scene places.
import { z } from 'zod';

import { packagedMediaUrl } from '../frame/bridge';

const text = z.string().min(1);

// Checked on receipt; unknown fields are dropped.
export const companionSchema = z.object({
  id: text,
  sceneSlot: z.number().int().min(0),
  name: text,
  gender: text,
  age: text,
  ageYears: z.number().int().min(0).max(50),
  breed: text,
  nickname: text,
  story: text,
  species: z.enum(['cat', 'dog']),
  standingPoseUrl: text.nullable(),
  generationStatus: z.enum(['pending', 'generating', 'ready', 'failed']),
  status: z.enum(['draft', 'published']),
  adoptionPolicy: z.object({ namingMode: z.enum(['customizable', 'fixed']) }).optional(),
  videoUrls: z.array(z.string()).optional(),
  videos: z.array(z.object({ slot: z.string(), url: z.string() })).optional(),
});

export type Companion = z.infer<typeof companionSchema>;

export const adoptionCatalogSchema = z.object({
  companions: z.array(companionSchema),
  viewer: z
    .object({ adoptedCompanionIds: z.array(z.string()).default([]) })
    .default({ adoptedCompanionIds: [] }),
});

export type AdoptionCatalog = z.infer<typeof adoptionCatalogSchema>;

export type CatalogSource = 'trusted' | 'fallback';

export function namingModeOf(companion: Companion): 'customizable' | 'fixed' {
  return companion.adoptionPolicy?.namingMode ?? 'customizable';
}

// "boy" reads as a boy; anything else reads as a girl for the texts.
export function isBoy(companion: Pick<Companion, 'gender'>): boolean {
  return companion.gender === 'boy';
}

// Our own drawing of a companion, from the packaged media; the built-in companions have one.
export function companionArtworkUrl(id: string): string {
  return packagedMediaUrl(`onboarding/companions/${id}.svg`);
}

type BuiltIn = readonly [
  id: string,
  name: string,
  nickname: string,
  species: 'cat' | 'dog',
  breed: string,
  gender: 'boy' | 'girl',
  ageYears: number,
  story: string,
];

// In scene-slot order.
const BUILT_IN: readonly BuiltIn[] = [
  [
    '0440456d-7e77-4441-8afb-9d45a9bcc141', 'Papi', 'Grandpapa', 'dog', 'Cavalier', 'boy', 6,
    'The oldest resident around here. He spends every afternoon quietly keeping an eye on everyone.',
  ],
  [
    '2cadbb63-e7a2-4f33-b527-4f05f3334982', 'Bean', 'Troublemaker', 'dog', 'Chihuahua', 'boy', 2,
    'Bean somehow turns every tiny accident into an adventure. Trouble always seems to find him first.',
  ],
  [
    'abe495c2-2a5f-4528-a2ef-6a1d7e242650', 'Mochi', 'Daydreamer', 'cat', 'Ragdoll', 'girl', 2,
    "Mochi can spend hours by the window. Whether she's birdwatching or daydreaming, nobody knows.",
  ],
  [
    'b0cbbb34-7470-4a83-aca0-2f4cb9f99ba9', 'Maple', 'Social Butterfly', 'dog', 'Golden Retriever', 'girl', 2,
    "Maple believes every stranger is just a friend she hasn't greeted yet.",
  ],
  [
    'ac5a0273-76cd-402a-b5e3-b9011a9ee96a', 'Biscuit', 'Snack Monster', 'cat', 'Exotic Shorthair', 'boy', 3,
    'Biscuit can hear a snack bag from three rooms away. Missing snack time is simply not an option.',
  ],
  [
    '20bce790-39ba-440f-9c87-1f6d9c2cf537', 'Pepper', 'Boss Lady', 'cat', 'Maine Coon', 'girl', 3,
    "Pepper is convinced she's in charge. She always acts like she runs the place.",
  ],
  [
    '8156b180-6c9e-4190-8890-81ce0fad38c3', 'Finn', 'Tiny Explorer', 'cat', 'British Longhair', 'boy', 2,
    'Every closed door feels like the start of a new adventure for Finn.',
  ],
  [
    '53dfd2fd-c222-4b5b-a1dc-898e981a326b', 'Poppy', 'Morning Hype', 'dog', 'Corgi', 'girl', 1,
    'Poppy wakes up excited every single morning. She is always ready before everyone else.',
  ],
  [
    '15e46b03-65d6-4f00-8ccc-32f9d07a8738', 'Teddy', 'Big Softie', 'dog', 'Bernese', 'boy', 2,
    'Teddy looks huge but is gentle with everyone. Being near him always feels comforting.',
  ],
  [
    'de9f8c8e-c79e-4c20-9fb3-4dda3ff9fd9d', 'Skye', 'Sweetheart', 'cat', 'Russian Blue', 'girl', 2,
    'Skye has a quiet way of following you from room to room. She does not need much attention, she just wang to give you a warm little boost of courage.',
  ],
  [
    '42594fea-14c1-43c5-815c-45918d70fcdd', 'Sunny', 'Bestie Magnet', 'dog', 'Samoyed', 'girl', 2,
    'Sunny turns everyone into a playmate, even grumpy moods forget to stay mad.',
  ],
  [
    '970d89b4-b318-4da3-97b5-9cb2e3ae6ea7', 'Milo', 'Big Foodie', 'dog', 'Labrador', 'boy', 1,
    'Milo eats every meal like it was made by a world-famous chef, even if it is just the same bowl as yesterday.',
  ],
  [
    '8dd76180-4537-4afb-9e42-b2b8c6620630', 'Ivy', 'Night Owl', 'cat', 'Bombay', 'girl', 1,
    'Ivy saves her best energy for night, when every room becomes an adventure.',
  ],
  [
    '4d498efd-4127-4ac2-ab36-f2818f0f0831', 'Miso', 'Little Weirdo', 'cat', 'Silver British Shorthair', 'boy', 2,
    'Miso always seems halfway through a secret mission only he understands.',
  ],
  [
    '72410967-ea19-42c4-bf7c-40741b4969cb', 'Noodle', 'Sweet Pea', 'dog', 'Maltipoo', 'boy', 1,
    "You can interrupt Noodle's nap, move his blanket, or make a weird noise by accident. He will just look at you and sigh politely.",
  ],
  [
    '85fd516a-3d29-41a5-9300-ed06bbfdce15', 'Sandra', 'Drama Queen', 'cat', 'Bengal', 'girl', 3,
    'Sandra can turn a quiet afternoon into a solo show and she always seems very committed to the role.',
  ],
  [
    '65222ad2-73c1-4f4d-985c-b78a049fec0c', 'Clover', 'Smarty', 'dog', 'Border Collie', 'girl', 1,
    'Clover learns new tricks fast, then acts like she invented them herself.',
  ],
  [
    '25e6fc48-f3b8-4d4e-85c1-334ce3b013fd', 'Cosmo', 'Mr. Maybe', 'cat', 'Devon Rex', 'boy', 1,
    'Cosmo has plans. Nobody knows what they are. You can never predict what he is doing next.',
  ],
  [
    '9c06dcbb-b4de-435d-9df0-1f9712d7452e', 'Honey', 'Nap Queen', 'cat', 'Golden British Shorthair', 'girl', 2,
    'Honey moves like the world is wrapped in a blanket and every blink starts a nap.',
  ],
  [
    '4ace9341-f97f-49fd-a205-9d8b9bde1b58', 'Bagel', 'Cuddle Magnet', 'dog', 'Westie', 'boy', 2,
    'Bagel has the power that makes people forget what they were doing and line up politely for a cuddle.',
  ],
];

export type CompanionsBaseline = 'prod' | 'staging';

const BUILT_IN_IDS: ReadonlySet<string> = new Set(BUILT_IN.map(([id]) => id));

// Whether we drew the companion ourselves (companionArtworkUrl has a picture for it).
export function isBuiltInCompanion(id: string): boolean {
  return BUILT_IN_IDS.has(id);
}

// The packaged resource folder of a baseline's standing portraits.
export function companionsResourceDir(baseline: CompanionsBaseline): string {
  return baseline === 'staging' ? 'companions-staging' : 'companions';
}

// The build setting that picks the built-in list; empty means the release list.
export function companionsBaseline(value: string | undefined): CompanionsBaseline {
  const setting = value ?? '';
  if (setting === '' || setting === 'prod') {
    return 'prod';
  }
  if (setting === 'staging') {
    return 'staging';
  }
  throw new Error(`VITE_COMPANIONS_BASELINE_ENV must be "prod" or "staging"; got "${setting}".`);
}

export function builtInCatalog(baseline: CompanionsBaseline = 'prod'): AdoptionCatalog {
  if (baseline === 'staging') {
    return { companions: [], viewer: { adoptedCompanionIds: [] } };
  }
  return {
    companions: BUILT_IN.map((row, slot) => {
      const [id, name, nickname, species, breed, gender, ageYears, story] = row;
      return {
        id,
        sceneSlot: slot,
        name,
        gender,
        age: ageYears === 1 ? '1 year' : `${ageYears} years`,
        ageYears,
        breed,
        nickname,
        story,
        species,
        standingPoseUrl: `companions/${id}/standing.png`,
        generationStatus: 'ready' as const,
        status: 'published' as const,
      };
    }),
    viewer: { adoptedCompanionIds: [] },
  };
}

export const SCENE_SLOT_COUNT = 21;

// Companions in scene order, one per slot: a slot past the scene, or one taken by an earlier
// companion, leaves the companion out.
export function placeCompanions(companions: readonly Companion[]): Companion[] {
  const taken = new Set<number>();
  const placed: Companion[] = [];
  for (const companion of companions) {
    if (companion.sceneSlot >= SCENE_SLOT_COUNT || taken.has(companion.sceneSlot)) {
      continue;
    }
    taken.add(companion.sceneSlot);
    placed.push(companion);
  }
  return placed;
}

// The animated layers and the slots each covers; two layers cover two slots each.
export const SCENE_LAYERS: readonly (readonly number[])[] = [
  [0], [1], [2], [3], [4], [5, 9], [6], [7, 16], [8], [10], [11], [12], [13], [14], [15], [17],
  [18], [19], [20],
];

export function visibleLayers(placed: readonly Companion[]): (readonly number[])[] {
  const slots = new Set(placed.map((companion) => companion.sceneSlot));
  return SCENE_LAYERS.filter((layer) => layer.some((slot) => slots.has(slot)));
}

// Owned: the account's adopted pets plus, for a live catalog, the catalog's own list.
export function ownedIdsOf(
  catalog: AdoptionCatalog,
  source: CatalogSource,
  ownedCompanionIds: readonly string[],
): Set<string> {
  const owned = new Set(ownedCompanionIds);
  if (source === 'trusted') {
    for (const id of catalog.viewer.adoptedCompanionIds) {
      owned.add(id);
    }
  }
  return owned;
}

// Nothing is left when every placed companion is owned.
export function nothingLeftToAdopt(
  catalog: AdoptionCatalog,
  source: CatalogSource,
  ownedCompanionIds: readonly string[],
): boolean {
  const owned = ownedIdsOf(catalog, source, ownedCompanionIds);
  return placeCompanions(catalog.companions).every((companion) => owned.has(companion.id));
}
