// The orchestration a species' pet follows on the desktop, and the second protocol's answer
// that carries one release of it. These are the shapes only; the cross-references and the
// graph are checked in checks.ts.
import { z } from 'zod';

import { species } from '../resource-config/schema';

export const RELEASE_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
export const CONTENT_HASH = /^[0-9a-f]{64}$/;
export const RELEASE_CAPABILITY = 'orchestration-release-v2';

const text = z.string().min(1);
const minute = z.number().int().min(0).max(1440);
const seconds = z.number().finite().min(0);

const selfRepeat = z
  .strictObject({ min: z.number().int().min(1), max: z.number().int().min(1) })
  .refine((repeat) => repeat.min <= repeat.max, 'selfRepeat min is above its max');

const phrase = z.strictObject({
  id: text,
  kind: text,
  from: text,
  to: text,
  clips: z.array(text).min(1),
  minIntervalSec: seconds,
  selfRepeat: selfRepeat.optional(),
  traits: z.array(text).optional(),
  lifeStages: z.array(text).optional(),
});

const poolEntry = z.strictObject({
  phraseId: text,
  weight: z.number().finite().positive(),
  overrides: z
    .strictObject({ minIntervalSec: seconds.optional(), selfRepeat: selfRepeat.optional() })
    .optional(),
});

const period = z.strictObject({
  id: text,
  startMinutes: minute,
  endMinutes: minute,
  jitterMinutes: z.number().int().min(0).max(60),
  pool: z.array(poolEntry),
});

const dwell = z
  .strictObject({ minSec: seconds, maxSec: seconds })
  .refine((range) => range.minSec <= range.maxSec, 'stateDwell minSec is above its maxSec');

export const orchestration = z.strictObject({
  species,
  version: text,
  phrases: z.array(phrase).min(1),
  periods: z.array(period).min(1),
  stateDwell: z.record(text, dwell),
  tuning: z.record(text, z.number().finite()),
});
export type Orchestration = z.infer<typeof orchestration>;
export type Phrase = Orchestration['phrases'][number];
export type Period = Orchestration['periods'][number];

export const releaseAnswer = z.strictObject({
  schemaVersion: z.literal(2),
  capability: z.literal(RELEASE_CAPABILITY),
  release: z.strictObject({
    id: z.string().regex(RELEASE_ID),
    versionNo: z.number().int().positive(),
    contentHash: z.string().regex(CONTENT_HASH),
    publishedAt: z.iso.datetime({ offset: true }),
  }),
  orchestration,
});
export type ReleaseAnswer = z.infer<typeof releaseAnswer>;

export interface ReleaseIdentity {
  readonly releaseId: string | null;
  readonly contentHash: string | null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const matching = (value: unknown, pattern: RegExp) =>
  typeof value === 'string' && pattern.test(value) ? value : null;

// Read from any body, valid or not: what is absent or malformed is null.
export function releaseIdentity(body: unknown): ReleaseIdentity {
  const release = isObject(body) && isObject(body.release) ? body.release : {};
  return {
    releaseId: matching(release.id, RELEASE_ID),
    contentHash: matching(release.contentHash, CONTENT_HASH),
  };
}
