// The back end's active resource configuration of a species: which pose images and transition
// videos the daily and wellness experiences use, and which are required for what. Validated
// strictly as a whole, the cross-references included.
import { z } from 'zod';

export const SPECIES = ['cat', 'dog'] as const;
export type Species = (typeof SPECIES)[number];
export const species = z.enum(SPECIES);

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const HASH = /^[0-9a-f]{64}$/;
const IDENTIFIER = /^[a-z0-9][a-z0-9._:/-]*$/;

const identifier = z.string().min(1).max(160).regex(IDENTIFIER);
// Slots are measured after trimming; the text itself is kept as sent.
const slot = z.string().refine((value) => {
  const length = value.trim().length;
  return length >= 1 && length <= 160;
}, 'slot must have 1 to 160 characters');
const priority = z.enum(['P0', 'P1', 'P2', 'P3']);

export const REQUIRED_FOR = [
  'pet.display',
  'daily.complete',
  'wellness.complete',
  'wellness.stretch',
  'wellness.co-breathe',
  'wellness.drink-water',
] as const;

export const resourceAsset = z
  .strictObject({
    assetId: identifier,
    kind: z.enum(['pose_image', 'transition_video']),
    slot,
    dependencies: z.array(identifier).max(32),
    required: z.boolean(),
    requiredFor: z.array(z.enum(REQUIRED_FOR)).max(16),
    generationPriority: priority,
    downloadPriority: priority,
  })
  .refine((asset) => /^(pose|video):./.test(asset.assetId), {
    message: 'resource asset id must be "pose:{slot}" or "video:{slot}"',
    path: ['assetId'],
  });
export type ResourceAsset = z.infer<typeof resourceAsset>;

const assets = z.array(resourceAsset).max(512);

const dailyResources = z.strictObject({
  experience: z.literal('daily'),
  activation: z.literal('pet_create'),
  assets,
  playback: z.strictObject({
    behaviorPhrases: z
      .array(z.strictObject({ phraseId: identifier, videoSlots: z.array(slot).min(1).max(30) }))
      .max(128),
  }),
});

const wellnessResources = z.strictObject({
  experience: z.literal('wellness'),
  activation: z.literal('pet_activation'),
  assets,
  playback: z.strictObject({
    activities: z
      .array(
        z.strictObject({
          activityId: z.enum(['stretch', 'co-breathe', 'drink-water']),
          steps: z
            .array(z.strictObject({ videoSlot: slot, repeat: z.number().int().min(1).max(200) }))
            .min(1)
            .max(100),
        }),
      )
      .max(64),
    handoff: z
      .strictObject({
        bindingSource: z.literal('code-owned-v1'),
        invitationVideoSlot: slot,
        joinExitVideoSlot: slot,
        returnVideoSlot: slot,
      })
      .nullable(),
  }),
});

type Issue = (message: string) => void;

function checkUniqueAssets(list: readonly ResourceAsset[], issue: Issue): void {
  const ids = new Set<string>();
  const kindSlots = new Set<string>();
  for (const asset of list) {
    if (ids.has(asset.assetId)) {
      issue('duplicate resource asset id');
    }
    ids.add(asset.assetId);
    const kindSlot = `${asset.kind}\n${asset.slot}`;
    if (kindSlots.has(kindSlot)) {
      issue('duplicate resource kind and slot');
    }
    kindSlots.add(kindSlot);
  }
}

function videoSlots(list: readonly ResourceAsset[]): Set<string> {
  return new Set(
    list.filter((asset) => asset.kind === 'transition_video').map((asset) => asset.slot),
  );
}

export const activeResourceConfig = z
  .strictObject({
    schemaVersion: z.literal(1),
    species,
    releaseId: z.string().regex(UUID),
    versionNo: z.number().int().positive(),
    configHash: z.string().regex(HASH),
    publishedAt: z.iso.datetime({ offset: true }),
    resources: z.strictObject({ daily: dailyResources, wellness: wellnessResources }),
  })
  .superRefine((config, context) => {
    const issue: Issue = (message) => context.addIssue({ code: 'custom', message });
    const { daily, wellness } = config.resources;
    checkUniqueAssets(daily.assets, issue);
    checkUniqueAssets(wellness.assets, issue);

    const dailyVideos = videoSlots(daily.assets);
    const phraseIds = new Set<string>();
    for (const phrase of daily.playback.behaviorPhrases) {
      if (phraseIds.has(phrase.phraseId)) {
        issue('duplicate behavior phrase id');
      }
      phraseIds.add(phrase.phraseId);
      for (const name of phrase.videoSlots) {
        if (!dailyVideos.has(name)) {
          issue(`behavior phrase references unselected Daily video slot ${name}`);
        }
      }
    }

    const wellnessVideos = videoSlots(wellness.assets);
    const activityIds = new Set<string>();
    for (const activity of wellness.playback.activities) {
      if (activityIds.has(activity.activityId)) {
        issue('duplicate Wellness activity id');
      }
      activityIds.add(activity.activityId);
      for (const step of activity.steps) {
        if (!wellnessVideos.has(step.videoSlot)) {
          issue(`Wellness activity references unselected video slot ${step.videoSlot}`);
        }
      }
    }
    const handoff = wellness.playback.handoff;
    if (handoff !== null) {
      for (const name of [
        handoff.invitationVideoSlot,
        handoff.joinExitVideoSlot,
        handoff.returnVideoSlot,
      ]) {
        if (!wellnessVideos.has(name)) {
          issue(`Wellness handoff references unselected video slot ${name}`);
        }
      }
    }
  });
export type ActiveResourceConfig = z.infer<typeof activeResourceConfig>;

const storedEntry = (kind: Species) =>
  z
    .strictObject({
      checkedAt: z.iso.datetime({ offset: true }),
      config: activeResourceConfig,
      etag: z.string().min(1),
    })
    .refine((entry) => entry.config.species === kind, {
      message: `cached resource config must be ${kind}`,
    });

export const storedResourceConfigs = z.strictObject({
  cat: storedEntry('cat').optional(),
  dog: storedEntry('dog').optional(),
});
export type StoredResourceConfigs = z.infer<typeof storedResourceConfigs>;
export type StoredResourceConfig = NonNullable<StoredResourceConfigs['cat']>;

// The first problem of a configuration, in words, for the failure of a fetch.
export function resourceConfigProblem(error: z.ZodError): string {
  const first = error.issues[0];
  if (first === undefined) {
    return 'invalid active resource config';
  }
  return first.code === 'custom' || first.path.length === 0
    ? first.message
    : `${first.path.join('.')}: ${first.message}`;
}
