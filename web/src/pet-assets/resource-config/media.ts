// Which of a pet's media are present locally, measured against the built-in set and the
// species' configuration. A cached file ties to an asset by its name: the slot, then the
// extension.
import { z } from 'zod';

import type { ResourceAsset } from './schema';

export const BUILT_IN_POSE_SLOTS = [
  '01-curled',
  '02-belly-up',
  '03-sphinx',
  '04-loaf',
  '05-sit-front',
  '06-stand-alert',
  '07-stretch',
  '08-crouch',
] as const;

export const BUILT_IN_VIDEO_SLOTS = [
  '01-idle-curled-deep-sleep',
  '02-idle-curled-dream-twitch',
  '03-idle-belly-up-bask',
  '04-idle-belly-up-paw-curl',
  '05-idle-sphinx-blink',
  '06-idle-sphinx-groom-paw',
  '07-idle-sphinx-look-around',
  '08-idle-loaf-content',
  '09-idle-sit-eat-bowl',
  '10-idle-stretch-yawn',
  '11-idle-crouch-wiggle',
  '12-tr-curled-to-sphinx',
  '13-tr-sphinx-to-curled',
  '14-tr-belly-up-to-sphinx',
  '15-tr-sphinx-to-belly-up',
  '16-tr-sphinx-to-loaf',
  '17-tr-loaf-to-sphinx',
  '18-tr-sphinx-to-sit',
  '19-tr-sit-to-sphinx',
  '20-tr-sit-to-stand',
  '21-tr-stand-to-sit',
  '22-tr-loaf-to-stretch',
  '23-tr-stretch-to-stand',
  '24-tr-stand-to-crouch',
  '25-tr-crouch-to-stand',
] as const;

export const STAGE_ONE_VIDEO_SLOTS = [
  '05-idle-sphinx-blink',
  '18-tr-sphinx-to-sit',
  '19-tr-sit-to-sphinx',
  '20-tr-sit-to-stand',
  '21-tr-stand-to-sit',
] as const;

// The Personal Assistant's media: its dialog poses and their blink clips, which the assistant
// tutorial, Ask and the reminder card show. No experience of the configuration names them.
export const ASSISTANT_POSE_SLOTS = [
  '13-skill-dialog-peek-front',
  '14-skill-dialog-peek-down-left',
] as const;

export const ASSISTANT_VIDEO_SLOTS = [
  '42-skill-dialog-peek-front-blink',
  '43-skill-dialog-peek-down-left-blink',
] as const;

// The poses the "beg" and "high-five" skills hold ("sit" holds the built-in sitting pose). No
// experience of the configuration needs them either; the pet window looks them up by slot.
export const SKILL_POSE_SLOTS = ['15-beg-front', '16-high-five-front'] as const;

const BUILT_IN_TOTAL = BUILT_IN_POSE_SLOTS.length + BUILT_IN_VIDEO_SLOTS.length;

// The configuration a measure is taken against: the daily assets of the pet's species,
// 'never-known' when no configuration was ever known, 'missing' when it is known to be absent.
export type ConfigArgument = readonly ResourceAsset[] | 'never-known' | 'missing';

export interface MediaPet {
  source: string;
  generatedImagePaths: readonly string[];
  generatedVideoPaths: readonly string[];
  petVideoPath?: string | null;
  // Whether the pet has a reference selection, and its generation status on the server.
  hasReferenceSelection?: boolean;
  serverGenerationStatus?: string | null;
}

export interface LocalSlots {
  poses: ReadonlySet<string>;
  videos: ReadonlySet<string>;
}

// The file name without its directory and without its last extension.
export function slotOfPath(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

const nonEmpty = z.string().refine((text) => text.trim() !== '');

// What native answers for the pet's cached media (get_pet_cached_skill_assets).
export const cachedSkillAssetsSchema = z.strictObject({
  petId: nonEmpty,
  generatedImagePaths: z.array(nonEmpty),
  generatedVideoPaths: z.array(nonEmpty),
});
export type CachedSkillAssets = z.infer<typeof cachedSkillAssetsSchema>;

export function localSlotsOf(pet: Pick<MediaPet, 'generatedImagePaths' | 'generatedVideoPaths'>): LocalSlots {
  return {
    poses: new Set(pet.generatedImagePaths.map(slotOfPath)),
    videos: new Set(pet.generatedVideoPaths.map(slotOfPath)),
  };
}

function isPresent(asset: Pick<ResourceAsset, 'kind' | 'slot'>, local: LocalSlots): boolean {
  return (asset.kind === 'pose_image' ? local.poses : local.videos).has(asset.slot);
}

export function builtInMediaComplete(local: LocalSlots): boolean {
  return (
    BUILT_IN_POSE_SLOTS.every((slot) => local.poses.has(slot)) &&
    BUILT_IN_VIDEO_SLOTS.every((slot) => local.videos.has(slot))
  );
}

export function missingRequiredAssets(
  assets: readonly ResourceAsset[],
  poseSlots: Iterable<string>,
  videoSlots: Iterable<string>,
): { missingAssetIds: string[]; ready: boolean } {
  const local: LocalSlots = { poses: new Set(poseSlots), videos: new Set(videoSlots) };
  const missingAssetIds = assets
    .filter((asset) => asset.required && !isPresent(asset, local))
    .map((asset) => asset.assetId)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return { missingAssetIds, ready: missingAssetIds.length === 0 };
}

export function displayCriticalVideoSlots(assets: readonly ResourceAsset[]): string[] {
  return assets
    .filter(
      (asset) => asset.kind === 'transition_video' && asset.requiredFor.includes('pet.display'),
    )
    .map((asset) => asset.slot);
}

export interface MediaProgress {
  completed: number;
  total: number;
  displayCompleted: number;
  displayTotal: number;
  displayReady: boolean;
}

type Member = Pick<ResourceAsset, 'kind' | 'slot'>;

const BUILT_IN_MEMBERS: readonly Member[] = [
  ...BUILT_IN_POSE_SLOTS.map((slot) => ({ kind: 'pose_image' as const, slot })),
  ...BUILT_IN_VIDEO_SLOTS.map((slot) => ({ kind: 'transition_video' as const, slot })),
];

// Each kind and slot pair counts once.
function distinct(members: readonly Member[]): Member[] {
  const seen = new Set<string>();
  return members.filter((member) => {
    const key = `${member.kind}\n${member.slot}`;
    if (seen.has(key)) {
      return false;
    }
    seen.add(key);
    return true;
  });
}

export function petMediaProgress(pet: MediaPet, config: ConfigArgument): MediaProgress {
  if (config === 'missing') {
    return { completed: 0, total: 1, displayCompleted: 0, displayTotal: 1, displayReady: false };
  }
  const local = localSlotsOf(pet);
  if (config === 'never-known') {
    const present = BUILT_IN_MEMBERS.filter((member) => isPresent(member, local)).length;
    return {
      completed: present,
      total: BUILT_IN_TOTAL,
      displayCompleted: present,
      displayTotal: BUILT_IN_TOTAL,
      displayReady: builtInMediaComplete(local),
    };
  }
  const required = config.filter((asset) => asset.required);
  const wanted = distinct([...BUILT_IN_MEMBERS, ...(required.length > 0 ? required : config)]);
  const display = distinct([
    ...wanted,
    ...config.filter((asset) => asset.requiredFor.includes('pet.display')),
  ]);
  const count = (members: readonly Member[]) =>
    members.filter((member) => isPresent(member, local)).length;
  const displayCompleted = count(display);
  return {
    completed: count(wanted),
    total: wanted.length,
    displayCompleted,
    displayTotal: display.length,
    displayReady: display.length > 0 && displayCompleted === display.length,
  };
}

export interface GenerationFlags {
  isGeneratingImages?: boolean;
  isGeneratingVideos?: boolean;
  isValidating?: boolean;
}

export type MediaState =
  | { readonly state: 'setup' }
  | { readonly state: 'ready' }
  | { readonly state: 'generating'; readonly stage1Ready: boolean; readonly progress: number };

export function petMediaState(
  pet: MediaPet,
  flags: GenerationFlags,
  config: ConfigArgument,
): MediaState {
  if (config !== 'missing' && (pet.petVideoPath ?? '').trim() !== '') {
    return { state: 'ready' };
  }
  const measured = petMediaProgress(pet, config);
  const builtIn = builtInMediaComplete(localSlotsOf(pet));
  const allWanted = measured.completed >= measured.total;
  const stage1Ready = builtIn && allWanted && measured.displayReady;
  const progress = measured.total === 0 ? 0 : measured.completed / measured.total;
  if (flags.isGeneratingImages || flags.isGeneratingVideos || flags.isValidating) {
    return { state: 'generating', stage1Ready, progress };
  }
  if (builtIn && allWanted) {
    return { state: 'ready' };
  }
  if (
    measured.completed > 0 ||
    pet.source === 'adopted' ||
    pet.hasReferenceSelection === true ||
    pet.serverGenerationStatus === 'generating' ||
    pet.serverGenerationStatus === 'ready'
  ) {
    return { state: 'generating', stage1Ready, progress };
  }
  return { state: 'setup' };
}
