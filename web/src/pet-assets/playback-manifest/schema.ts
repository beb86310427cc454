// The playback manifest the back end publishes per species for the pet's behaviour on the
// desktop, and the identity that names one manifest: its release, content and own hash.
import { z } from 'zod';

import { species } from '../resource-config/schema';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const HASH = /^[0-9a-f]{64}$/;
const MINUTES_PER_DAY = 1440;

const releaseId = z.string().regex(UUID);
const hash = z.string().regex(HASH);
const periodId = z.string().regex(/^T(?:[1-9]|10)$/);
const minute = z.number().int().min(0).max(MINUTES_PER_DAY);

export const manifestResponse = z.strictObject({
  manifest: z
    .strictObject({
      schemaVersion: z.literal(1),
      species,
      manifestHash: hash,
      configuration: z
        .strictObject({ releaseId, contentHash: hash, versionNo: z.number().int().positive() })
        .optional(),
      behavior: z.strictObject({ releaseId, contentHash: hash }).optional(),
      daily: z.strictObject({
        periods: z
          .array(z.strictObject({ id: periodId, startMinutes: minute, endMinutes: minute }))
          .min(1)
          .max(10),
        welcomePolicy: z
          .strictObject({
            enabled: z.boolean(),
            durationSeconds: z.number().int().positive(),
            periods: z.array(periodId).min(1).max(10),
          })
          .optional(),
      }),
    })
    .refine((manifest) => manifest.configuration !== undefined || manifest.behavior !== undefined, {
      message: 'playback manifest names neither a configuration nor a behavior release',
    }),
});
export type ManifestResponse = z.infer<typeof manifestResponse>;

export interface ManifestIdentity {
  releaseId: string | null;
  contentHash: string | null;
  manifestHash: string | null;
}

export const NO_IDENTITY: ManifestIdentity = {
  releaseId: null,
  contentHash: null,
  manifestHash: null,
};

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function matching(value: unknown, pattern: RegExp): string | null {
  return typeof value === 'string' && pattern.test(value) ? value : null;
}

export function isReleaseId(value: unknown): boolean {
  return matching(value, UUID) !== null;
}

export function isManifestHash(value: unknown): boolean {
  return matching(value, HASH) !== null;
}

// Read from any body, valid or not: a member that is absent or malformed is null.
export function manifestIdentity(body: unknown): ManifestIdentity {
  if (!isObject(body) || !isObject(body.manifest)) {
    return NO_IDENTITY;
  }
  const manifest = body.manifest;
  const source = isObject(manifest.configuration)
    ? manifest.configuration
    : isObject(manifest.behavior)
      ? manifest.behavior
      : {};
  return {
    releaseId: matching(source.releaseId, UUID),
    contentHash: matching(source.contentHash, HASH),
    manifestHash: matching(manifest.manifestHash, HASH),
  };
}
