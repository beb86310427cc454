// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ResourceHub } from '../../frame/resources';
import { PetGenerationApiError } from '../reference/apiError';
import type { ResourceAsset } from '../resource-config';
import { asset, HASH_A, HASH_B, resourceConfig } from '../testing/fixtures';
import { fakeGenerationBackEnd, job, PET, pose, video } from '../testing/generationFakes';
import { createGenerationApi, GENERATION_ABORTED, GENERATION_TIMED_OUT, withGenerationTimeout } from './api';
import { AUTO_RETRY_DELAY_MS, autoStartStage, createAutoRetry } from './autoStart';
import { ensurePetGenerations, jobCovers } from './ensure';
import { createGenerationFlows } from './flows';
import { POLLING_ABORTED, pollPetGenerations } from './poll';
import { DUPLICATE_VIDEO_SLOTS, generationRequestBody, TOGETHER_RULE } from './schemas';
import { incompleteStageMessage, runGenerationStages } from './stages';

const ASSETS: ResourceAsset[] = [
  asset('pose_image', '03-sphinx'),
  asset('pose_image', '05-sit-front'),
  asset('pose_image', '09-side-walk'),
  asset('transition_video', '18-tr-sphinx-to-sit', { dependencies: ['pose:03-sphinx', 'pose:05-sit-front'] }),
  asset('transition_video', '05-idle-sphinx-blink', { dependencies: ['pose:03-sphinx'] }),
  asset('transition_video', '30-tr-sit-to-stretch', { dependencies: [] }),
];
const VIDEO_SLOTS = ['18-tr-sphinx-to-sit', '05-idle-sphinx-blink', '30-tr-sit-to-stretch'];
const CONFIG = { configHash: HASH_A, assets: ASSETS };
const SAME = { resourceConfigHash: HASH_A, resourceConfigExperience: 'daily' as const, desiredVideoSlots: [...VIDEO_SLOTS].reverse() };

describe('job reuse', () => {
  it.each([
    ['queued', null, true],
    ['running', null, true],
    ['succeeded', null, true],
    ['failed', null, false],
    ['failed', SAME, true],
    ['cancelled', SAME, true],
    ['failed', { ...SAME, resourceConfigExperience: null }, true],
    ['failed', { ...SAME, resourceConfigHash: HASH_B }, false],
    ['failed', { ...SAME, resourceConfigExperience: 'wellness' as const }, false],
    ['failed', { ...SAME, desiredVideoSlots: VIDEO_SLOTS.slice(1) }, false],
    ['failed', { ...SAME, desiredVideoSlots: null }, false],
  ] as const)('a %s job with provider config %o covers its slot: %s', (status, provider, covers) => {
    expect(jobCovers(job('pose_image', '03-sphinx', status, provider), CONFIG, 'daily')).toBe(covers);
  });
});

describe('ensurePetGenerations', () => {
  it('asks for uncovered poses, then for videos whose dependencies are generated, supplemental slots last', async () => {
    const backEnd = fakeGenerationBackEnd({
      generatedPoses: [pose('03-sphinx')],
      jobs: [
        job('pose_image', '05-sit-front', 'failed', { ...SAME, resourceConfigHash: HASH_B }),
        job('pose_image', '09-side-walk', 'failed', SAME),
      ],
    });
    const result = await ensurePetGenerations(backEnd.api, CONFIG, 'daily', PET, backEnd.state);
    const fields = { experience: 'daily', resourceConfigHash: HASH_A, desiredVideoSlots: VIDEO_SLOTS };
    expect(backEnd.requests.map(({ stage, body }) => ({ stage, body }))).toEqual([
      { stage: 'poses', body: { ...fields, slots: ['05-sit-front'] } },
      { stage: 'videos', body: { ...fields, slots: ['05-idle-sphinx-blink'] } },
      { stage: 'videos', body: { ...fields, slots: ['30-tr-sit-to-stretch'] } },
    ]);
    expect(result).toEqual({ requested: 3, missing: 5, complete: false });
  });

  it('asks for nothing when everything is generated', async () => {
    const backEnd = fakeGenerationBackEnd({
      generatedPoses: ['03-sphinx', '05-sit-front', '09-side-walk'].map((slot) => pose(slot)),
      generatedVideos: VIDEO_SLOTS.map((slot) => video(slot)),
    });
    expect(await ensurePetGenerations(backEnd.api, CONFIG, 'daily', PET, backEnd.state)).toEqual({ requested: 0, missing: 0, complete: true });
    expect(backEnd.requests).toEqual([]);
  });
});

describe('generation request body', () => {
  const slots = (n: number) => Array.from({ length: n }, (_, i) => `v-${i}`);
  it.each([
    [{}, null],
    [{ experience: 'daily', resourceConfigHash: HASH_A, desiredVideoSlots: slots(256) }, null],
    [{ experience: 'daily', resourceConfigHash: HASH_A, desiredVideoSlots: slots(257) }, 'Too big'],
    [{ resourceConfigHash: HASH_A, desiredVideoSlots: ['a', 'a'] }, DUPLICATE_VIDEO_SLOTS],
    [{ resourceConfigHash: HASH_A }, TOGETHER_RULE],
    [{ desiredVideoSlots: [] }, TOGETHER_RULE],
    [{ experience: 'daily' }, TOGETHER_RULE],
    [{ resourceConfigHash: HASH_A, desiredVideoSlots: ['x'.repeat(161)] }, 'Too big'],
    [{ slots: [''] }, 'Too small'],
  ])('%o', (body, message) => {
    const result = generationRequestBody.safeParse(body);
    if (message === null) {
      expect(result.success).toBe(true);
    } else {
      expect(result.success ? 'accepted' : result.error.issues[0].message).toContain(message);
    }
  });
});

describe('pollPetGenerations', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const only = [asset('pose_image', '03-sphinx')];

  it('without settling, an older result counts as done while a newer job runs', async () => {
    const backEnd = fakeGenerationBackEnd({ generatedPoses: [pose('03-sphinx', 1)], jobs: [job('pose_image', '03-sphinx', 'running')] });
    await expect(pollPetGenerations(backEnd.api, PET, only, 'poses')).resolves.toEqual({ status: 'ready' });
    expect(backEnd.waits).toEqual([]);
  });

  it('with settling, waits 120 s at a time for the job and counts its failure as missing', async () => {
    const backEnd = fakeGenerationBackEnd({ generatedPoses: [pose('03-sphinx', 1)], jobs: [job('pose_image', '03-sphinx', 'running')] });
    const updates: number[] = [];
    const outcome = pollPetGenerations(backEnd.api, PET, only, 'poses', {
      waitForDesiredJobsToSettle: true,
      onUpdate: (state) => void updates.push(state.jobs.length),
    });
    await vi.advanceTimersByTimeAsync(119_999);
    expect(backEnd.reads).toHaveLength(1);
    backEnd.state.jobs = [job('pose_image', '03-sphinx', 'failed')];
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toEqual({ status: 'incomplete', missingSlots: ['03-sphinx'] });
    expect(backEnd.waits).toEqual([{ petId: PET, intervalMs: 120_000 }]);
    expect(updates).toEqual([1, 1]);
  });

  it('reads again at once on a notice, and ends incomplete when nothing is left running', async () => {
    const backEnd = fakeGenerationBackEnd({ jobs: [job('pose_image', '03-sphinx', 'queued'), job('pose_image', '05-sit-front', 'failed')] });
    const two = [asset('pose_image', '05-sit-front'), asset('pose_image', '03-sphinx')];
    const outcome = pollPetGenerations(backEnd.api, PET, two, 'poses');
    await vi.advanceTimersByTimeAsync(10);
    backEnd.state = { ...backEnd.state, jobs: [job('pose_image', '03-sphinx', 'succeeded')], generatedPoses: [pose('03-sphinx')] };
    backEnd.notice(PET);
    await expect(outcome).resolves.toEqual({ status: 'incomplete', missingSlots: ['05-sit-front'] });
    expect(backEnd.reads).toHaveLength(2);
  });

  it('stops with its own text when cancelled', async () => {
    const backEnd = fakeGenerationBackEnd({ jobs: [job('pose_image', '03-sphinx', 'queued')] });
    const controller = new AbortController();
    const outcome = pollPetGenerations(backEnd.api, PET, only, 'poses', { signal: controller.signal });
    await vi.advanceTimersByTimeAsync(10);
    controller.abort();
    await expect(outcome).rejects.toThrow(POLLING_ABORTED);
  });
});

describe('withGenerationTimeout', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const never = (signal: AbortSignal) => new Promise<never>((_, reject) => signal.addEventListener('abort', () => reject(new Error('raw abort'))));

  it('fails with its text after 15 s and not before', async () => {
    let settled = false;
    const run = withGenerationTimeout(never).finally(() => (settled = true));
    const failure = expect(run).rejects.toThrow(GENERATION_TIMED_OUT);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await failure;
  });

  it("ends with the caller's reason, or the generation's own text when it gave none", async () => {
    const plain = new AbortController();
    const first = withGenerationTimeout(never, plain.signal);
    plain.abort();
    await expect(first).rejects.toThrow(GENERATION_ABORTED);
    const reasoned = new AbortController();
    const second = withGenerationTimeout(never, reasoned.signal);
    const reason = new Error('left the pet');
    reasoned.abort(reason);
    await expect(second).rejects.toBe(reason);
  });
});

describe('generations notices', () => {
  const push = (petId: string) => ({
    event: 'resource.state_changed.v1',
    content: { business_type: 'pet_daily_resources_update', args: { pet_id: petId } },
  });

  it('raise the pet revision once per notice id, and remember the last 2,000 ids', () => {
    const hub = new ResourceHub();
    hub.setAccount('uid-1');
    const api = createGenerationApi({ currentUid: () => 'uid-1', hub });
    hub.receive('uid-1', 'notice-0', push(PET));
    hub.receive('uid-1', 'notice-0', push(PET));
    hub.receive('uid-2', 'notice-x', push(PET));
    expect(api.revision(PET)).toBe(1);
    for (let id = 1; id <= 1_999; id += 1) {
      hub.receive('uid-1', `notice-${id}`, push('other-pet'));
    }
    hub.receive('uid-1', 'notice-0', push(PET));
    expect(api.revision(PET)).toBe(1);
    hub.receive('uid-1', 'notice-2000', push('other-pet'));
    hub.receive('uid-1', 'notice-0', push(PET));
    expect(api.revision(PET)).toBe(2);
  });

  it('are needed before the state of a pet can be read without an account', async () => {
    const api = createGenerationApi({ currentUid: () => null, hub: new ResourceHub() });
    await expect(api.listPetGenerations(PET)).rejects.toThrow('An account is required to read pet resources');
  });
});

describe('runGenerationStages', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('requests each stage with retryFailed and stops at an incomplete stage', async () => {
    const backEnd = fakeGenerationBackEnd();
    backEnd.answer = ({ body }) => (body.slots ?? []).map((slot, i) => job('pose_image', slot, i === 0 ? 'failed' : 'succeeded'));
    backEnd.state.generatedPoses = [pose('03-sphinx')];
    const accepted: [string, number][] = [];
    const outcome = await runGenerationStages(backEnd.api, CONFIG, PET, {
      retryFailed: true,
      onAccepted: (stage, jobs) => accepted.push([stage, jobs]),
    });
    expect(outcome).toEqual({ status: 'incomplete', stage: 'poses', missingSlots: ['05-sit-front', '09-side-walk'] });
    expect(outcome.status === 'incomplete' && incompleteStageMessage(outcome)).toBe('Configured poses incomplete: 05-sit-front, 09-side-walk');
    expect(backEnd.requests.map((r) => [r.stage, r.body.slots, r.body.retryFailed])).toEqual([
      ['poses', ['03-sphinx', '05-sit-front'], true],
      ['poses', ['09-side-walk'], true],
    ]);
    expect(accepted).toEqual([['poses', 1]]);
  });
});

describe('automatic starts and retries', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const pet = {
    id: PET,
    source: 'user',
    name: 'Miso',
    sourcePhotoPaths: ['/a.jpg', '/b.jpg'],
    hasReferenceSelection: true,
    generatedImagePaths: [] as string[],
    generatedVideoPaths: [] as string[],
  };
  const none = { poses: null, videos: null };

  it('starts poses once per photo set, then videos once per image set', () => {
    const poses = autoStartStage(pet, ASSETS, none);
    expect(poses?.stage).toBe('poses');
    expect(autoStartStage(pet, ASSETS, { ...none, poses: poses?.key ?? null })).toBeNull();
    expect(autoStartStage({ ...pet, sourcePhotoPaths: ['/c.jpg'] }, ASSETS, { ...none, poses: poses?.key ?? null })?.stage).toBe('poses');
    const withPoses = { ...pet, generatedImagePaths: ['/p/03-sphinx.png', '/p/05-sit-front.png', '/p/09-side-walk.png'] };
    const videos = autoStartStage(withPoses, ASSETS, none);
    expect(videos?.stage).toBe('videos');
    expect(autoStartStage(withPoses, ASSETS, { ...none, videos: videos?.key ?? null })).toBeNull();
  });

  it.each([
    ['a user pet without a name', { name: '  ' }],
    ['a pet without photos', { sourcePhotoPaths: [] }],
    ['a pet without references or media', { hasReferenceSelection: false }],
    ['a built-in pet', { source: 'builtin' }],
  ])('does not start %s', (_name, change) => {
    expect(autoStartStage({ ...pet, ...change }, ASSETS, none)).toBeNull();
  });

  it.each([
    ['poses', 6_000],
    ['videos', 8_000],
  ] as const)('retries %s %i ms after the error, while the pet still needs it', async (stage, delay) => {
    expect(AUTO_RETRY_DELAY_MS[stage]).toBe(delay);
    const started: string[] = [];
    const cleared: string[] = [];
    let needed = true;
    const retry = createAutoRetry({
      stillNeeded: () => needed,
      clearError: (petId) => cleared.push(petId),
      start: (petId, which) => started.push(`${petId}:${which}`),
    });
    retry.errorShown(PET, stage);
    await vi.advanceTimersByTimeAsync(delay - 1);
    expect(started).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toEqual([`${PET}:${stage}`]);
    expect(cleared).toEqual([PET]);
    needed = false;
    retry.errorShown(PET, stage);
    await vi.advanceTimersByTimeAsync(delay);
    expect(started).toHaveLength(1);
    retry.stop();
  });
});

describe('generation flows', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function flows(backEnd = fakeGenerationBackEnd()) {
    const views: Record<string, unknown>[] = [];
    const rechecked: string[] = [];
    const cached: string[][] = [];
    const flow = createGenerationFlows({
      api: backEnd.api,
      accountUid: () => 'uid-1',
      configFor: (species) => resourceConfig(species as 'cat', { daily: ASSETS }),
      updateView: (_petId, change) => views.push(change),
      apply: () => undefined,
      recheckConfig: (species) => rechecked.push(species),
      cacheResults: async (_petId, group) => {
        cached.push(group.results.map((r) => r.slot));
        return null;
      },
    });
    return { flow, views, rechecked, cached, backEnd };
  }
  const cat = { id: PET, source: 'user', species: 'cat' };

  it('shows failed pose jobs as one error per job, and caches only configured poses', async () => {
    const backEnd = fakeGenerationBackEnd({
      generatedPoses: [pose('03-sphinx'), pose('01-curled')],
      jobs: [job('pose_image', '05-sit-front', 'failed', SAME, 'too dark'), job('pose_image', '09-side-walk', 'failed', SAME)],
    });
    const { flow, views, cached } = flows(backEnd);
    const outcome = await flow.generatePoses(cat);
    expect(outcome).toEqual({ status: 'failed', message: '05-sit-front: too dark | 09-side-walk: failed', retryable: false });
    expect(views.at(-2)).toEqual({ imageError: '05-sit-front: too dark | 09-side-walk: failed' });
    expect(views.at(-1)).toEqual({ isGeneratingImages: false });
    expect(cached).toEqual([['03-sphinx']]);
  });

  it('leaves a stale-configuration request error retryable and checks the configuration again', async () => {
    const backEnd = fakeGenerationBackEnd();
    backEnd.api.enqueuePoses = async () => {
      throw new PetGenerationApiError(409, 'stale', 'resource_config_stale');
    };
    const { flow, rechecked } = flows(backEnd);
    expect(await flow.generatePoses(cat)).toEqual({ status: 'failed', message: 'stale', retryable: true });
    expect(rechecked).toEqual(['cat']);
  });

  it('refuses to regenerate a pose number the configuration no longer selects', async () => {
    const { flow } = flows();
    expect(await flow.regeneratePose(cat, 7)).toEqual({
      status: 'failed',
      message: 'This pose is no longer selected by the active Daily configuration.',
      retryable: false,
    });
    expect(await flow.generateVideos({ ...cat, species: 'fish' })).toMatchObject({
      message: 'The latest pet resource configuration is not available yet.',
    });
  });
});
