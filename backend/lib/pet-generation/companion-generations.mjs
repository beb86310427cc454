import { createHash } from 'node:crypto';
import { findCompanion } from '../adoption/companions.mjs';
import { generatedResult, resultExtension } from './generated-results.mjs';

/**
 * An adopted companion's generations: its own pose and clip (served under
 * /media/companions/{companionId}/) in every pose and video slot of the Daily configuration,
 * generated before the pet moved in, so nothing is ever queued. Every record is derived from
 * the stored pet, so ids and times stay the same across restarts without keeping anything.
 */

/** @typedef {import('../adoption/companions.mjs').CompanionEntry} CompanionEntry */
/** @typedef {{kind: string, slot: string}} ConfiguredAsset */
/** @typedef {'pose_image' | 'transition_video'} MediaKind */

const PROVIDER = 'companion-media';
// The namespace of the companion media's name-based ids.
const ID_NAMESPACE = Buffer.from('af45d85600d54089b4bc7429fdaaa790', 'hex');

/** A version 5 UUID named by `parts`: the same parts always give the same id. @param {string[]} parts */
function namedUuid(...parts) {
  const bytes = createHash('sha1').update(ID_NAMESPACE).update(JSON.stringify(parts)).digest().subarray(0, 16);
  bytes[6] = (bytes[6] & 0x0f) | 0x50;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = bytes.toString('hex');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/**
 * The companion an account pet was adopted as; undefined for the account's own pets and for an
 * adopted pet whose companion is not one of ours.
 * @param {Record<string, unknown>} pet
 * @returns {CompanionEntry | undefined}
 */
export function adoptedCompanionOf(pet) {
  return pet.source === 'adopted' && typeof pet.companionId === 'string' ? findCompanion(pet.companionId.trim()) : undefined;
}

/** When the pet was made: this service stamps a pet's "updatedAt" then and never moves it. @param {Record<string, unknown>} pet */
function madeAt(pet) {
  return String(pet.updatedAt);
}

/**
 * One slot's finished job and its result.
 * @param {Record<string, unknown>} pet @param {CompanionEntry} companion @param {MediaKind} kind
 * @param {string} slot @param {string} origin
 */
function companionMedium(pet, companion, kind, slot, origin) {
  const petId = String(pet.serverId);
  const made = madeAt(pet);
  const extension = resultExtension(kind);
  const resultId = namedUuid(petId, kind, slot, 'result');
  const result = generatedResult(kind, {
    id: resultId,
    petId,
    slot,
    resultUrl: `${origin}/media/companions/${companion.id}/${slot}.${extension}`,
    storagePath: `companions/${companion.id}/${slot}.${extension}`,
    version: 1,
    generatedAt: made,
  });
  const job = {
    ...jobHead(petId, companion, kind, slot, made),
    status: 'succeeded',
    ...(kind === 'pose_image' ? { resultPoseId: resultId } : { resultVideoId: resultId }),
  };
  return { job, result };
}

/**
 * @param {string} petId @param {CompanionEntry} companion @param {MediaKind} kind @param {string} slot
 * @param {string} made
 */
function jobHead(petId, companion, kind, slot, made) {
  return {
    id: namedUuid(petId, kind, slot, 'job'),
    petId,
    kind,
    slot,
    attempts: 1,
    providerConfig: { provider: PROVIDER, companionId: companion.id },
    createdAt: made,
    updatedAt: made,
  };
}

/**
 * @param {Record<string, unknown>} pet @param {CompanionEntry} companion
 * @param {readonly ConfiguredAsset[]} assets the Daily configuration's assets
 * @param {string} origin where the media routes are served
 */
function companionMedia(pet, companion, assets, origin) {
  return assets
    .filter((asset) => asset.kind === 'pose_image' || asset.kind === 'transition_video')
    .map((asset) => companionMedium(pet, companion, /** @type {MediaKind} */ (asset.kind), asset.slot, origin));
}

/**
 * The generation listing of an adopted companion: every configured slot generated, version 1,
 * at the pet's creation.
 * @param {Record<string, unknown>} pet @param {CompanionEntry} companion
 * @param {readonly ConfiguredAsset[]} assets @param {string} origin
 */
export function companionGenerations(pet, companion, assets, origin) {
  const media = companionMedia(pet, companion, assets, origin);
  const resultsOf = (/** @type {MediaKind} */ kind) => media.filter(({ job }) => job.kind === kind).map(({ result }) => result);
  return {
    jobs: media.map(({ job }) => job),
    generatedPoses: resultsOf('pose_image'),
    generatedVideos: resultsOf('transition_video'),
    generatedHomeImages: [],
  };
}

/**
 * The answer to a request for `slots`: a configured slot's finished job (forcing draws nothing
 * new, the companion's media are fixed), and a failed job for a slot the companion has no media
 * for, so that nothing else stands in for them.
 * @param {Record<string, unknown>} pet @param {CompanionEntry} companion
 * @param {readonly ConfiguredAsset[]} assets @param {string} origin
 * @param {MediaKind} kind @param {readonly string[]} slots
 */
export function companionJobs(pet, companion, assets, origin, kind, slots) {
  const finished = new Map(companionMedia(pet, companion, assets, origin)
    .filter(({ job }) => job.kind === kind)
    .map(({ job }) => [job.slot, job]));
  return slots.map((slot) => finished.get(slot) ?? {
    ...jobHead(String(pet.serverId), companion, kind, slot, madeAt(pet)),
    status: 'failed',
    errorMessage: `${companion.name} has no ${kind === 'pose_image' ? 'pose' : 'video'} for ${slot}`,
  });
}
