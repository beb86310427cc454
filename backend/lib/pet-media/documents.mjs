import { createHash } from 'node:crypto';
import { COMPANIONS } from '../adoption/companions.mjs';

/**
 * The pet media documents served per species: the active resource
 * configuration (which generated pose images and transition videos the daily
 * and wellness experiences use) and the playback manifest (the pet's day on
 * the desktop). Both are fixed for this service; each carries a hash of its own
 * content, so a changed document is a new version.
 */

/** The species of our companions, in a fixed order. */
export const SPECIES = Object.freeze([...new Set(COMPANIONS.map((companion) => companion.species))].sort());

const POSE_SLOTS = ['01-curled', '02-belly-up', '03-sphinx', '04-loaf', '05-sit-front', '06-stand-alert', '07-stretch', '08-crouch'];
const VIDEO_SLOTS = [
  '01-idle-curled-deep-sleep', '02-idle-curled-dream-twitch', '03-idle-belly-up-bask', '04-idle-belly-up-paw-curl',
  '05-idle-sphinx-blink', '06-idle-sphinx-groom-paw', '07-idle-sphinx-look-around', '08-idle-loaf-content',
  '09-idle-sit-eat-bowl', '10-idle-stretch-yawn', '11-idle-crouch-wiggle', '12-tr-curled-to-sphinx',
  '13-tr-sphinx-to-curled', '14-tr-belly-up-to-sphinx', '15-tr-sphinx-to-belly-up', '16-tr-sphinx-to-loaf',
  '17-tr-loaf-to-sphinx', '18-tr-sphinx-to-sit', '19-tr-sit-to-sphinx', '20-tr-sit-to-stand', '21-tr-stand-to-sit',
  '22-tr-loaf-to-stretch', '23-tr-stretch-to-stand', '24-tr-stand-to-crouch', '25-tr-crouch-to-stand',
];
/**
 * Media generated with a pet's Daily ones that the pet window does not need to show it, for the
 * features that play them: the supplemental poses and clips (the wellness run's), the
 * Personal Assistant's dialog poses with their blink clips (the assistant tutorial's, Ask's and
 * the reminder card's), and the poses the "beg" and "high-five" skills hold. The interface asks
 * for the supplemental ones in a request of their own.
 */
const SUPPLEMENTAL_POSE_SLOTS = ['09-side-walk', '10-meditation-sit', '11-sit-water-bowl', '12-sit-drink-water-bowl'];
const ASSISTANT_POSE_SLOTS = ['13-skill-dialog-peek-front', '14-skill-dialog-peek-down-left'];
const ASSISTANT_VIDEO_SLOTS = ['42-skill-dialog-peek-front-blink', '43-skill-dialog-peek-down-left-blink'];
const SKILL_POSE_SLOTS = ['15-beg-front', '16-high-five-front'];
/** The videos the pet window cannot show the pet without. */
const DISPLAY_VIDEO_SLOTS = new Set(['05-idle-sphinx-blink', '18-tr-sphinx-to-sit', '19-tr-sit-to-sphinx', '20-tr-sit-to-stand', '21-tr-stand-to-sit']);

/** Each activity's steps, the pet's supplemental clips; the middle (idle) step of each loops. */
export const WELLNESS = {
  stretch: ['30-tr-sit-to-stretch', '31-idle-stretch-subtle'],
  'co-breathe': ['33-tr-sit-to-meditation', '34-idle-meditation-breath', '35-tr-meditation-to-stand'],
  'drink-water': ['36-tr-sit-to-drink-water-bowl', '37-idle-sit-drink-water-bowl', '38-tr-drink-to-sit-water-bowl-meow'],
};
/** The clips the pet window's run binds in code: the invitation wave, the walk off, the walk back. */
export const HANDOFF = {
  invitationVideoSlot: '39-idle-stand-alert-paw-wave',
  joinExitVideoSlot: '32-tr-stand-exit-right',
  returnVideoSlot: '29-tr-walk-in-sit-front',
};

/** The supplemental clips: every clip of the wellness run, in slot order. */
const SUPPLEMENTAL_VIDEO_SLOTS = [...Object.values(WELLNESS).flat(), ...Object.values(HANDOFF)].sort();

/** Fixed per species so that the documents, and with them their tags, stay stable. */
const RELEASES = {
  cat: { releaseId: '6f1b3c2a-4d5e-4f60-8a71-92b3c4d5e6f7', publishedAt: '2026-12-01T09:00:00.000Z' },
  dog: { releaseId: '0c9d8e7f-6a5b-4c3d-9e2f-1a0b9c8d7e6f', publishedAt: '2026-12-01T09:00:00.000Z' },
};

/** T1 to T10 over the local day, in minutes. */
const DAY_PERIODS = [[0, 300], [300, 390], [390, 480], [480, 720], [720, 780], [780, 1020], [1020, 1140], [1140, 1200], [1200, 1320], [1320, 1440]]
  .map(([startMinutes, endMinutes], index) => ({ id: `T${index + 1}`, startMinutes, endMinutes }));

/** @param {unknown} value */
function sha256(value) {
  return createHash('sha256').update(JSON.stringify(value)).digest('hex');
}

/**
 * @param {'pose_image' | 'transition_video'} kind @param {string} slot
 * @param {{required?: boolean, requiredFor?: string[], priority?: string}} [fields]
 */
function asset(kind, slot, { required = true, requiredFor = [], priority = 'P1' } = {}) {
  return {
    assetId: `${kind === 'pose_image' ? 'pose' : 'video'}:${slot}`,
    kind,
    slot,
    dependencies: [],
    required,
    requiredFor,
    generationPriority: priority,
    downloadPriority: priority,
  };
}

function dailyResources() {
  const videos = VIDEO_SLOTS.map((slot) => DISPLAY_VIDEO_SLOTS.has(slot)
    ? asset('transition_video', slot, { requiredFor: ['pet.display', 'daily.complete'], priority: 'P0' })
    : asset('transition_video', slot, { requiredFor: ['daily.complete'] }));
  const optional = { required: false, priority: 'P3' };
  const extraPoses = [...SUPPLEMENTAL_POSE_SLOTS, ...ASSISTANT_POSE_SLOTS, ...SKILL_POSE_SLOTS].map((slot) => asset('pose_image', slot, optional));
  const extraVideos = [...SUPPLEMENTAL_VIDEO_SLOTS, ...ASSISTANT_VIDEO_SLOTS].map((slot) => asset('transition_video', slot, optional));
  return {
    experience: 'daily',
    activation: 'pet_create',
    assets: [
      ...POSE_SLOTS.map((slot) => asset('pose_image', slot, { requiredFor: ['daily.complete'] })),
      ...extraPoses,
      ...videos,
      ...extraVideos,
    ],
    playback: {
      behaviorPhrases: [
        { phraseId: 'rest', videoSlots: ['05-idle-sphinx-blink', '16-tr-sphinx-to-loaf', '08-idle-loaf-content', '17-tr-loaf-to-sphinx'] },
        { phraseId: 'sit-and-look', videoSlots: ['18-tr-sphinx-to-sit', '09-idle-sit-eat-bowl', '19-tr-sit-to-sphinx'] },
        { phraseId: 'nap', videoSlots: ['13-tr-sphinx-to-curled', '01-idle-curled-deep-sleep', '12-tr-curled-to-sphinx'] },
      ],
    },
  };
}

function wellnessResources() {
  const activitySlots = Object.entries(WELLNESS).flatMap(([activityId, slots]) =>
    slots.map((slot) => asset('transition_video', slot, { requiredFor: ['wellness.complete', `wellness.${activityId}`], priority: 'P2' })));
  const handoffSlots = Object.values(HANDOFF).map((slot) =>
    asset('transition_video', slot, { required: false, requiredFor: ['wellness.complete'], priority: 'P3' }));
  return {
    experience: 'wellness',
    activation: 'pet_activation',
    assets: [...activitySlots, ...handoffSlots],
    playback: {
      activities: Object.entries(WELLNESS).map(([activityId, slots]) => ({
        activityId,
        steps: slots.map((videoSlot, index) => ({ videoSlot, repeat: index === 1 ? 2 : 1 })),
      })),
      handoff: { bindingSource: 'code-owned-v1', ...HANDOFF },
    },
  };
}

/** Releases a test published in place of the fixed ones, by species. */
const published = new Map();

/**
 * Publishes a new release of a species' configuration (and so of its playback manifest).
 * @param {'cat' | 'dog'} species
 * @param {{releaseId: string, versionNo: number, publishedAt: string}} release
 */
export function publishRelease(species, release) {
  published.set(species, release);
}

/** Back to the fixed releases. */
export function resetReleases() {
  published.clear();
}

/**
 * The active resource configuration of a species.
 * @param {'cat' | 'dog'} species
 */
export function resourceConfig(species) {
  const resources = { daily: dailyResources(), wellness: wellnessResources() };
  const { releaseId, publishedAt, versionNo = 1 } = published.get(species) ?? RELEASES[species];
  const content = { schemaVersion: 1, species, releaseId, versionNo, publishedAt, resources };
  const { resources: _, ...head } = content;
  return { ...head, configHash: sha256(content), resources };
}

/**
 * The playback manifest of a species; its release is the species' resource
 * configuration.
 * @param {'cat' | 'dog'} species
 */
export function playbackManifest(species) {
  const config = resourceConfig(species);
  const manifest = {
    schemaVersion: 1,
    species,
    configuration: { releaseId: config.releaseId, contentHash: config.configHash, versionNo: config.versionNo },
    daily: { periods: DAY_PERIODS, welcomePolicy: { enabled: true, durationSeconds: 3600, periods: ['T6'] } },
  };
  return { manifest: { ...manifest, manifestHash: sha256(manifest) } };
}
