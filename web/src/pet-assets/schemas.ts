// The closed shapes of everything the asset cache commands and events carry. An unknown key
// fails a record: answers that fail are errors, event payloads that fail are ignored.
import { z } from 'zod';

import { ffmpegStderrCategory } from '../frame/diagnostics/structuredFields';

export const ASSET_KINDS = ['pose_image', 'transition_video'] as const;
export type AssetKind = (typeof ASSET_KINDS)[number];

export const assetKind = z.enum(ASSET_KINDS);
export const assetSlot = z.string().regex(/^[A-Za-z0-9_-]{1,160}$/);
export const operationId = z.string().regex(/^[A-Za-z0-9-]{1,100}$/);
const positiveInteger = z.number().int().positive();
const countFromZero = z.number().int().nonnegative();
const petId = z.string().min(1);

export const assetRequirement = z.strictObject({
  kind: assetKind,
  slot: assetSlot,
  version: positiveInteger,
});
export type AssetRequirement = z.infer<typeof assetRequirement>;

export const MAX_READINESS_REQUIREMENTS = 512;
export const assetRequirementList = z
  .array(assetRequirement)
  .min(1)
  .max(MAX_READINESS_REQUIREMENTS);

export const ASSET_STATUS_WORDS = [
  'ready',
  'busy',
  'missing',
  'empty',
  'stale',
  'manifest_invalid',
] as const;

export const assetStatus = z.strictObject({
  kind: assetKind,
  slot: assetSlot,
  version: positiveInteger,
  localVersion: positiveInteger.nullable(),
  revision: countFromZero,
  status: z.enum(ASSET_STATUS_WORDS),
});
export type AssetStatus = z.infer<typeof assetStatus>;

export const DOWNLOAD_REASONS = [
  'first_download',
  'version_changed',
  'file_missing',
  'file_empty',
  'manifest_missing',
  'manifest_corrupt',
  'manifest_unreadable',
  'version_unrecorded',
  'media_error_repair',
] as const;

export const cacheChange = z.strictObject({
  petId,
  kind: assetKind,
  slot: assetSlot,
  operationId,
  previousVersion: positiveInteger.nullable(),
  version: positiveInteger,
  reason: z.enum(DOWNLOAD_REASONS),
  revisionBefore: countFromZero,
  revisionAfter: countFromZero,
  phase: z.enum(['download_started', 'published']),
  manifestPersisted: z.boolean(),
});
export type CacheChange = z.infer<typeof cacheChange>;

// Payload of "pet-assets://cache-updated" and item of the revisions list; revisions start at 1.
export const publicationRecord = z.strictObject({
  accountUid: z.string().min(1).nullable(),
  kind: assetKind,
  operationId,
  petId,
  revision: positiveInteger,
});
export type PublicationRecord = z.infer<typeof publicationRecord>;

export const FAILURE_STAGES = ['download', 'process', 'publish'] as const;
export type FailureStage = (typeof FAILURE_STAGES)[number];

// The slot allows 160 characters, as every other record of the cache does: the native side
// accepts and reports slots of that length.
export const cacheProgress = z.strictObject({
  kind: assetKind,
  operationId,
  petId,
  slot: assetSlot,
  stage: z.enum(FAILURE_STAGES),
  status: z.enum(['started', 'succeeded']),
  version: positiveInteger,
});
export type CacheProgress = z.infer<typeof cacheProgress>;

export const FAILURE_CODES = [
  'account_changed',
  'http',
  'network',
  'keying',
  'filesystem',
  'invalid_metadata',
  'unknown',
] as const;
export type FailureCode = (typeof FAILURE_CODES)[number];

const optionalCount = z.number().int().nonnegative().nullable();

export const ffmpegFailure = z.strictObject({
  exit_reason: z.enum([
    'not_found',
    'spawn_failed',
    'capture_failed',
    'stderr_failed',
    'wait_failed',
    'timed_out',
    'nonzero_exit',
  ]),
  exit_code: z.number().int().nullable(),
  elapsed_ms: z.number().int().nonnegative(),
  last_frame: optionalCount,
  last_media_time_ms: optionalCount,
  last_speed: z.number().nullable(),
  stderr_category: ffmpegStderrCategory.nullable(),
});
export type FfmpegFailure = z.infer<typeof ffmpegFailure>;

// The diagnostic is extra detail: one that does not validate is dropped, the record stays.
export const failureRecord = z.strictObject({
  code: z.enum(FAILURE_CODES),
  message: z.string().min(1),
  stage: z.enum(FAILURE_STAGES),
  ffmpegFailure: z
    .unknown()
    .optional()
    .transform((value) => {
      const checked = ffmpegFailure.safeParse(value);
      return checked.success ? checked.data : undefined;
    }),
});

const userPetCache = z.strictObject({
  userPets: z.array(z.unknown()),
  userPetOverrides: z.record(z.string(), z.unknown()),
  activePetId: z.string().nullable(),
});

// The settings belong to the native side and grow with it; only their shape is checked here.
export const petMutationResult = z.strictObject({
  accountUid: z.string().nullable(),
  settings: z.record(z.string(), z.unknown()),
  userPetCache: userPetCache.nullable(),
});
export type PetMutationResult = z.infer<typeof petMutationResult>;
