// A valid snapshot for tests: the pet "mochi" of "account-1" with its six media paths.
import type { TutorialSnapshot, TutorialStep } from './snapshot';

export const FIXTURE_RUN = '7c3a3f7e-5b7e-4f0a-9a55-1f4b9f1c2d01';

export function tutorialSnapshot(
  step: TutorialStep,
  runId: string = FIXTURE_RUN,
  runEpoch = 2,
): TutorialSnapshot {
  return {
    version: 1,
    runEpoch,
    runId,
    step,
    target: {
      accountId: 'account-1',
      petId: 'mochi',
      petName: 'Mochi',
      petPronoun: 'she',
      sittingImage: '/d/05-sit-front.png',
      frontImage: '/d/01-front.png',
      lowerLeftImage: '/d/07-lower-left.png',
      sittingVideo: '/d/05-sit-front.mov',
      frontVideo: '/d/01-front.mov',
      lowerLeftVideo: '/d/07-lower-left.mov',
    },
  };
}
