// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  AUTO_RETRY_DELAY_MS,
  type FlowOutcome,
  type GenerationFlows,
} from '../../pet-assets/generation';
import { PetGenerationApiError } from '../../pet-assets/reference';
import { asset, resourceConfig } from '../../pet-assets/testing/fixtures';
import {
  type FakeGenerationBackEnd,
  fakeGenerationBackEnd,
  PET,
  pose,
} from '../../pet-assets/testing/generationFakes';
import { createGenerationController, type GenerationPet } from './generationController';

const PET_ID = 's1';
const config = resourceConfig('cat', {
  daily: [asset('pose_image', '01-curled'), asset('transition_video', '05-idle')],
});

function petWith(fields: Partial<GenerationPet> = {}): GenerationPet {
  return {
    id: PET_ID,
    source: 'user',
    species: 'cat',
    name: 'Mochi',
    sourcePhotoPaths: ['/photos/1.png'],
    hasReferenceSelection: true,
    generatedImagePaths: [],
    generatedVideoPaths: [],
    ...fields,
  };
}

const failed = (retryable: boolean): FlowOutcome => ({
  status: 'failed',
  message: 'busy',
  retryable,
});

function controllerWith(
  outcomes: { poses: FlowOutcome[]; videos: FlowOutcome[] },
  pet = { current: petWith() },
) {
  const flows = {
    generatePoses: vi.fn(async () => outcomes.poses.shift() ?? { status: 'done' as const }),
    generateVideos: vi.fn(async () => outcomes.videos.shift() ?? { status: 'done' as const }),
    regeneratePose: vi.fn(async () => ({ status: 'done' as const })),
    regenerateVideo: vi.fn(async () => ({ status: 'done' as const })),
  } satisfies GenerationFlows;
  const controller = createGenerationController({
    api: {} as never,
    accountUid: () => 'u1',
    configFor: () => config,
    recheckConfig: vi.fn(),
    apply: vi.fn(),
    petOf: () => pet.current,
    flows,
  });
  return { controller, flows, pet };
}

describe('the generation controller', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('generates poses, then videos; a failed poses stage stops before the videos', async () => {
    const done = controllerWith({ poses: [], videos: [] });
    await done.controller.generate(PET_ID);
    expect([
      done.flows.generatePoses.mock.calls.length,
      done.flows.generateVideos.mock.calls.length,
    ]).toEqual([1, 1]);

    const stopped = controllerWith({ poses: [failed(false)], videos: [] });
    await stopped.controller.generate(PET_ID);
    expect(stopped.flows.generateVideos).not.toHaveBeenCalled();
  });

  it.each([
    [
      'a retryable failure is tried again after its delay while the pet still needs it',
      true,
      true,
      2,
    ],
    ['a failure that is not retryable is left to the user', false, true, 1],
    ['a retry is dropped when the poses arrived meanwhile', true, false, 1],
  ])('%s', async (_, retryable, stillMissing, runs) => {
    const { controller, flows, pet } = controllerWith({ poses: [failed(retryable)], videos: [] });
    await controller.generate(PET_ID);
    if (!stillMissing) {
      pet.current = petWith({ generatedImagePaths: ['/media/01-curled.png'] });
    }
    await vi.advanceTimersByTimeAsync(AUTO_RETRY_DELAY_MS.poses - 1);
    expect(flows.generatePoses).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(flows.generatePoses).toHaveBeenCalledTimes(runs);
  });

  it('starts by itself the stage the pet needs, once per photo set or pose set', async () => {
    const { controller, flows, pet } = controllerWith({ poses: [], videos: [] });
    controller.autoStart(PET_ID);
    controller.autoStart(PET_ID);
    await vi.advanceTimersByTimeAsync(0);
    expect(flows.generatePoses).toHaveBeenCalledTimes(1);

    pet.current = petWith({ generatedImagePaths: ['/media/01-curled.png'] });
    controller.autoStart(PET_ID);
    controller.autoStart(PET_ID);
    await vi.advanceTimersByTimeAsync(0);
    expect(flows.generateVideos).toHaveBeenCalledTimes(1);

    // No reference selection and no media: nothing to start from.
    const fresh = controllerWith(
      { poses: [], videos: [] },
      { current: petWith({ hasReferenceSelection: false }) },
    );
    fresh.controller.autoStart(PET_ID);
    await vi.advanceTimersByTimeAsync(0);
    expect(fresh.flows.generatePoses).not.toHaveBeenCalled();
  });

  it('cancels a pending retry for a deleted pet', async () => {
    const { controller, flows } = controllerWith({ poses: [failed(true)], videos: [] });
    await controller.generate(PET_ID);
    controller.cancel(PET_ID);
    await vi.advanceTimersByTimeAsync(AUTO_RETRY_DELAY_MS.poses * 2);
    expect(flows.generatePoses).toHaveBeenCalledTimes(1);
  });

  describe('with the real flows over a back end that refuses', () => {
    const cachedPose = { accountUid: 'u1', settings: {}, userPetCache: null };

    function realController(backEnd: FakeGenerationBackEnd) {
      const cacheResults = vi.fn(async () => cachedPose);
      const controller = createGenerationController({
        api: backEnd.api,
        accountUid: () => 'u1',
        configFor: () => config,
        recheckConfig: vi.fn(),
        apply: vi.fn(),
        petOf: () => petWith({ id: PET }),
        cacheResults,
      });
      return controller;
    }

    it('shows an unavailable back end in the view, then tries again by itself and clears it', async () => {
      const backEnd = fakeGenerationBackEnd({ generatedPoses: [pose('01-curled')] });
      backEnd.failReads.push(new PetGenerationApiError(503, 'Service unavailable', null));
      const controller = realController(backEnd);
      await controller.generate(PET);
      expect(controller.view(PET).imageError).toBe('Service unavailable');
      expect(controller.view(PET).isGeneratingImages).toBe(false);

      await vi.advanceTimersByTimeAsync(AUTO_RETRY_DELAY_MS.poses);
      expect(backEnd.reads.length).toBeGreaterThan(1);
      expect(controller.view(PET).imageError).toBeNull();
      controller.stop();
    });

    it('leaves a refused request to the user', async () => {
      const backEnd = fakeGenerationBackEnd();
      backEnd.failReads.push(
        new PetGenerationApiError(
          400,
          'Validate the pet reference photos before generating',
          'invalid_request',
        ),
      );
      const controller = realController(backEnd);
      await controller.generate(PET);
      expect(controller.view(PET).imageError).toBe(
        'Validate the pet reference photos before generating',
      );
      await vi.advanceTimersByTimeAsync(AUTO_RETRY_DELAY_MS.poses * 2);
      expect(backEnd.reads).toHaveLength(1);
      controller.stop();
    });
  });
});
