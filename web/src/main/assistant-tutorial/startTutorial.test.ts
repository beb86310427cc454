// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';

import { tutorialSnapshot } from '../../views/assistant-tutorial/snapshotFixture';
import {
  createTutorialStarter,
  type StartContext,
  type StartDeps,
  type StartRequest,
  START_TEXTS,
} from './startTutorial';

const IMAGES = [
  '/d/pets/mochi/poses/05-sit-front.png',
  '/d/pets/mochi/poses/13-skill-dialog-peek-front.png',
  '/d/pets/mochi/poses/14-skill-dialog-peek-down-left.png',
];
const VIDEOS = [
  '/d/pets/mochi/keyed-videos/09-idle-sit-eat-bowl.mov',
  '/d/pets/mochi/keyed-videos/42-skill-dialog-peek-front-blink.mov',
  '/d/pets/mochi/keyed-videos/43-skill-dialog-peek-down-left-blink.mov',
];
const VERSIONS = new Map([
  ['pose_image:13-skill-dialog-peek-front', 2],
  ['pose_image:14-skill-dialog-peek-down-left', 1],
  ['transition_video:42-skill-dialog-peek-front-blink', 3],
  ['transition_video:43-skill-dialog-peek-down-left-blink', 1],
]);
const REQUEST: StartRequest = {
  mode: 'auto',
  accountId: 'account-1',
  petId: 'mochi',
  petName: 'Mochi',
  petPronoun: 'she',
};
const CONTEXT: StartContext = {
  accountId: 'account-1',
  petId: 'mochi',
  assistantAvailable: true,
  holdsAuthority: true,
  runActive: false,
};

interface Setup {
  context?: Partial<StartContext>;
  images?: string[];
  videos?: string[];
  versions?: Map<string, number>;
  notReady?: boolean;
  decodeFails?: (path: string) => boolean;
  startAnswer?: unknown;
  current?: unknown;
  // The context after the native start answered.
  contextAfterStart?: Partial<StartContext>;
}

function harness(setup: Setup = {}) {
  let context: StartContext = { ...CONTEXT, ...setup.context };
  const invoke = vi.fn(async (command: string) => {
    switch (command) {
      case 'get_pet_cached_skill_assets':
        return {
          petId: 'mochi',
          generatedImagePaths: setup.images ?? IMAGES,
          generatedVideoPaths: setup.videos ?? VIDEOS,
        };
      case 'get_assistant_tutorial':
        return setup.current ?? null;
      case 'start_assistant_tutorial':
        context = { ...context, ...setup.contextAfterStart };
        return setup.startAnswer ?? tutorialSnapshot('preparing');
      default:
        return true;
    }
  });
  const decode = vi.fn(async ({ path }: { path: string }) => {
    if (setup.decodeFails?.(path) === true) {
      throw new Error('Personal Assistant video decode timed out');
    }
  });
  const merge = vi.fn();
  const deps: StartDeps = {
    invoke,
    context: () => context,
    latestVersions: async () => setup.versions ?? VERSIONS,
    readiness: async (_petId, requirements) =>
      requirements.map((requirement) => ({
        ...requirement,
        localVersion: requirement.version,
        revision: 1,
        status: setup.notReady === true ? ('stale' as const) : ('ready' as const),
      })),
    decode,
    merge,
  };
  const commands = () => invoke.mock.calls.map(([command]) => command);
  return { start: createTutorialStarter(deps), invoke, decode, merge, commands };
}

describe('starting the tutorial', () => {
  it('starts with the six media found by slot and merges the answer', async () => {
    const { start, invoke, merge } = harness();
    const outcome = await start(REQUEST);
    expect(outcome.started).toBe(true);
    expect(invoke).toHaveBeenCalledWith('start_assistant_tutorial', {
      target: {
        ...REQUEST,
        mode: undefined,
        sittingImage: IMAGES[0],
        frontImage: IMAGES[1],
        lowerLeftImage: IMAGES[2],
        sittingVideo: VIDEOS[0],
        frontVideo: VIDEOS[1],
        lowerLeftVideo: VIDEOS[2],
      },
    });
    expect(merge).toHaveBeenCalledWith(tutorialSnapshot('preparing'));
  });

  it.each<[string, Setup, string, string]>([
    ['a run already active', { context: { runActive: true } }, 'already_running', START_TEXTS.generic],
    ['no authority', { context: { holdsAuthority: false } }, 'authority', START_TEXTS.generic],
    ['the assistant unavailable', { context: { assistantAvailable: false } }, 'prerequisites', START_TEXTS.prerequisites],
    ['another active pet', { context: { petId: 'kuro' } }, 'prerequisites', START_TEXTS.prerequisites],
    ['a version the back end does not list', { versions: new Map() }, 'profile_verify', START_TEXTS.notReady],
    ['a stale pose', { notReady: true }, 'profile_verify', START_TEXTS.notReady],
    ['a blink clip missing from the cache', { videos: [VIDEOS[0], VIDEOS[1]] }, 'profile_verify', START_TEXTS.notReady],
    ['a blink clip that does not decode', { decodeFails: (path) => path === VIDEOS[1] }, 'profile_verify', START_TEXTS.notReady],
    ['the sitting clip missing', { videos: [VIDEOS[1], VIDEOS[2]] }, 'tutorial_assets', START_TEXTS.sittingVideo],
    ['the sitting image missing', { images: [IMAGES[1], IMAGES[2]] }, 'tutorial_assets', START_TEXTS.videosNotReady],
    ['the sitting clip not decoding', { decodeFails: (path) => path === VIDEOS[0] }, 'sitting_decode', START_TEXTS.sittingVideo],
    ['an answer that is not a snapshot', { startAnswer: { runId: 'x' } }, 'snapshot_parse', START_TEXTS.generic],
  ])('refuses with %s', async (_name, setup, stage, text) => {
    const { start, commands } = harness(setup);
    const outcome = await start(REQUEST);
    expect(outcome).toEqual({ started: false, stage, message: { key: text, args: [] } });
    if (stage !== 'snapshot_parse') {
      expect(commands()).not.toContain('start_assistant_tutorial');
    }
  });

  it('interrupts the run it started when the pet changed while the start was answered', async () => {
    const { start, invoke } = harness({ contextAfterStart: { petId: 'kuro' } });
    const outcome = await start(REQUEST);
    expect(outcome).toMatchObject({ started: false, stage: 'context_changed' });
    expect(invoke).toHaveBeenLastCalledWith('assistant_tutorial_action', {
      runId: tutorialSnapshot('preparing').runId,
      step: 'preparing',
      action: 'interrupted',
    });
  });

  it('ends the current run before a replay and lets a replay past an active run', async () => {
    const { start, invoke } = harness({
      context: { runActive: true },
      current: tutorialSnapshot('ask-input'),
    });
    const outcome = await start({ ...REQUEST, mode: 'replay' });
    expect(outcome.started).toBe(true);
    expect(invoke).toHaveBeenCalledWith('assistant_tutorial_action', {
      runId: tutorialSnapshot('ask-input').runId,
      step: 'ask-input',
      action: 'interrupted',
    });
  });

  it('refuses a second start while the first is under way', async () => {
    const { start } = harness();
    const first = start(REQUEST);
    const second = await start(REQUEST);
    expect(second).toMatchObject({ started: false, stage: 'already_starting' });
    expect((await first).started).toBe(true);
  });
});
