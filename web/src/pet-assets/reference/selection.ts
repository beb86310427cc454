import type { PetReferenceSelection, ValidationAnswer } from './schemas';

// The reference selection of the photos sent, read by position from the validation answer: a
// photo the back end skipped is skipped, every other one accepted, the first accepted anchors
// the pet's identity.
export function buildReferenceSelection(
  paths: readonly string[],
  answer: ValidationAnswer,
): PetReferenceSelection {
  const images = answer.pet.referenceImages;
  const acceptedPhotoPaths: string[] = [];
  const skippedPhotoPaths: string[] = [];
  paths.forEach((path, index) => {
    (images[index]?.status === 'skipped' ? skippedPhotoPaths : acceptedPhotoPaths).push(path);
  });
  return {
    sourcePhotoSignature: paths.join('\n'),
    acceptedPhotoPaths,
    skippedPhotoPaths,
    identityAnchorPath: acceptedPhotoPaths[0] ?? null,
    poseReferencePaths: [],
    summary: answer.pet.referenceSummary ?? null,
    identityFeatures: answer.pet.identityFeatures ?? null,
  };
}
