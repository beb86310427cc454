/**
 * The generated poses and videos as the generation listing shows them, whoever made them: the
 * generation jobs or an adopted companion's own media.
 */

const POSE_NAMES = ['curled', 'belly-up', 'sphinx', 'loaf', 'sit', 'stand', 'stretch', 'crouch'];

/**
 * A pose's number from a transition's end names ("12-tr-curled-to-sphinx" starts at pose 1 and
 * ends at pose 3); 0 when a name is not one of the eight poses.
 * @param {string} slot
 */
function transitionPoseNumbers(slot) {
  const match = /^\d+-tr-(.+)-to-(.+)$/.exec(slot);
  const number = (/** @type {string | undefined} */ name) => POSE_NAMES.findIndex((pose) => name?.startsWith(pose)) + 1;
  return match ? { startPoseNumber: number(match[1]), endPoseNumber: number(match[2]) } : { startPoseNumber: 0, endPoseNumber: 0 };
}

/** @param {string} slot */
function leadingNumber(slot) {
  const match = /^(\d+)/.exec(slot);
  return match ? Math.max(Number(match[1]), 1) : 1;
}

/** The file a kind's result is: a picture or a clip. @param {'pose_image' | 'transition_video'} kind */
export function resultExtension(kind) {
  return kind === 'pose_image' ? 'png' : 'mp4';
}

/**
 * @param {'pose_image' | 'transition_video'} kind
 * @param {{id: string, petId: string, slot: string, resultUrl: string, storagePath: string, version: number, generatedAt: string}} fields
 * @returns {Record<string, unknown>}
 */
export function generatedResult(kind, { id, petId, slot, resultUrl, storagePath, version, generatedAt }) {
  const common = { id, petId, slot, resultUrl, storagePath };
  return kind === 'pose_image'
    ? { ...common, poseNumber: leadingNumber(slot), version, generatedAt }
    : { ...common, ...transitionPoseNumbers(slot), version, generatedAt };
}
