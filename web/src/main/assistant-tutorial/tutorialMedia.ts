// The tutorial's six media, found by slot (a file's name without its extension) among the
// paths the asset cache knows for the pet.
import { type CachedSkillAssets, slotOfPath } from '../../pet-assets/resource-config/media';

export type TutorialMediaMember =
  | 'sittingImage'
  | 'frontImage'
  | 'lowerLeftImage'
  | 'sittingVideo'
  | 'frontVideo'
  | 'lowerLeftVideo';

interface MediaSlot {
  readonly member: TutorialMediaMember;
  readonly slot: string;
  readonly kind: 'pose_image' | 'transition_video';
}

// The sitting image is a pose slot of the cache: the pet's sitting images are its generated
// image paths.
export const TUTORIAL_MEDIA: readonly MediaSlot[] = [
  { member: 'sittingImage', slot: '05-sit-front', kind: 'pose_image' },
  { member: 'frontImage', slot: '13-skill-dialog-peek-front', kind: 'pose_image' },
  { member: 'lowerLeftImage', slot: '14-skill-dialog-peek-down-left', kind: 'pose_image' },
  { member: 'sittingVideo', slot: '09-idle-sit-eat-bowl', kind: 'transition_video' },
  { member: 'frontVideo', slot: '42-skill-dialog-peek-front-blink', kind: 'transition_video' },
  {
    member: 'lowerLeftVideo',
    slot: '43-skill-dialog-peek-down-left-blink',
    kind: 'transition_video',
  },
];

// The two poses and two blink clips whose readiness and decoding are checked before a start.
export const VERIFIED_MEMBERS: readonly TutorialMediaMember[] = [
  'frontImage',
  'lowerLeftImage',
  'frontVideo',
  'lowerLeftVideo',
];

export function mediaSlot(member: TutorialMediaMember): MediaSlot {
  const found = TUTORIAL_MEDIA.find((entry) => entry.member === member);
  if (found === undefined) {
    throw new Error(`unknown tutorial media ${member}`);
  }
  return found;
}

export function findMedia(assets: CachedSkillAssets, member: TutorialMediaMember): string | null {
  const { slot, kind } = mediaSlot(member);
  const paths = kind === 'pose_image' ? assets.generatedImagePaths : assets.generatedVideoPaths;
  return paths.find((path) => slotOfPath(path) === slot) ?? null;
}

export type TutorialMedia = Record<TutorialMediaMember, string>;

// Every member's path, or the members that are missing.
export function findTutorialMedia(
  assets: CachedSkillAssets,
): { media: TutorialMedia; missing: [] } | { media: null; missing: TutorialMediaMember[] } {
  const found: Partial<TutorialMedia> = {};
  const missing: TutorialMediaMember[] = [];
  for (const { member } of TUTORIAL_MEDIA) {
    const path = findMedia(assets, member);
    if (path === null) {
      missing.push(member);
    } else {
      found[member] = path;
    }
  }
  return missing.length === 0
    ? { media: found as TutorialMedia, missing: [] }
    : { media: null, missing };
}
