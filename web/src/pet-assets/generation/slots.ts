// Slot lists of a request: the supplemental slots go in a second request of their own; and the
// slots whose generated results are cached.
import {
  type ActiveResourceConfig,
  ASSISTANT_POSE_SLOTS,
  ASSISTANT_VIDEO_SLOTS,
  BUILT_IN_POSE_SLOTS,
  BUILT_IN_VIDEO_SLOTS,
  type ResourceAsset,
  SKILL_POSE_SLOTS,
} from '../resource-config';
import type { GenerationRequestBody, Job } from './schemas';

export const SUPPLEMENTAL_POSE_SLOTS = [
  '09-side-walk',
  '10-meditation-sit',
  '11-sit-water-bowl',
  '12-sit-drink-water-bowl',
] as const;

export const SUPPLEMENTAL_VIDEO_SLOTS = [
  '29-tr-walk-in-sit-front',
  '30-tr-sit-to-stretch',
  '31-idle-stretch-subtle',
  '32-tr-stand-exit-right',
  '33-tr-sit-to-meditation',
  '34-idle-meditation-breath',
  '35-tr-meditation-to-stand',
  '36-tr-sit-to-drink-water-bowl',
  '37-idle-sit-drink-water-bowl',
  '38-tr-drink-to-sit-water-bowl-meow',
  '39-idle-stand-alert-paw-wave',
] as const;

const SUPPLEMENTAL: ReadonlySet<string> = new Set([...SUPPLEMENTAL_POSE_SLOTS, ...SUPPLEMENTAL_VIDEO_SLOTS]);

export type MediaKind = 'pose_image' | 'transition_video';

// "05-sit-front" is number 5; a slot without leading digits has none.
export function slotNumber(slot: string): number | null {
  const match = /^(\d+)/.exec(slot);
  return match === null ? null : Number(match[1]);
}

export function dailyAssets(config: ActiveResourceConfig): readonly ResourceAsset[] {
  return config.resources.daily.assets;
}

export function configuredSlots(assets: readonly ResourceAsset[], kind: MediaKind): string[] {
  return assets.filter((asset) => asset.kind === kind).map((asset) => asset.slot);
}

export interface CachedSlots {
  readonly poses: ReadonlySet<string>;
  readonly videos: ReadonlySet<string>;
}

// The generated results worth keeping on disk: every asset the configuration names, in either
// experience (the wellness run plays the wellness one's clips), the built-in set, the Personal
// Assistant's media, which the assistant tutorial needs on disk before it starts, and the pose
// skills' poses, which the pet window reads from disk when a skill plays.
export function cachedSlots(config: ActiveResourceConfig): CachedSlots {
  const assets = [...config.resources.daily.assets, ...config.resources.wellness.assets];
  return {
    poses: new Set([
      ...configuredSlots(assets, 'pose_image'),
      ...BUILT_IN_POSE_SLOTS,
      ...ASSISTANT_POSE_SLOTS,
      ...SKILL_POSE_SLOTS,
    ]),
    videos: new Set([
      ...configuredSlots(assets, 'transition_video'),
      ...BUILT_IN_VIDEO_SLOTS,
      ...ASSISTANT_VIDEO_SLOTS,
    ]),
  };
}

export type Enqueue = (body: GenerationRequestBody) => Promise<Job[]>;

// Sends the slots in up to two requests, the ordinary ones first; answers every job answered.
export async function requestInBatches(
  slots: readonly string[],
  fields: Omit<GenerationRequestBody, 'slots'>,
  enqueue: Enqueue,
  signal?: AbortSignal,
): Promise<Job[]> {
  const batches = [
    slots.filter((slot) => !SUPPLEMENTAL.has(slot)),
    slots.filter((slot) => SUPPLEMENTAL.has(slot)),
  ].filter((batch) => batch.length > 0);
  const jobs: Job[] = [];
  for (const batch of batches) {
    if (signal?.aborted) {
      break;
    }
    jobs.push(...(await enqueue({ ...fields, slots: batch })));
  }
  return jobs;
}
