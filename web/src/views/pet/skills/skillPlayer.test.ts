import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { POINTER_WATCH_MS, POSE_HOLD_MS } from './skillPlaybackChoices';
import {
  PET_HIDDEN_DURING_PLAYBACK,
  PetSkillPlayer,
  type PlayerBridge,
  RESOURCES_UNAVAILABLE,
} from './skillPlayer';
import { SKILL_USED_EVENT } from '../../../skills/skillUseEvent';
import { CANCELED_BY_TUTORIAL } from './timedAwaySkill';

const REQUEST = '6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f';

function setup(options: { species?: string; assets?: unknown } = {}) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const emitted: { target: string; event: string; payload: unknown }[] = [];
  const poses: (string | null)[] = [];
  const bridge: PlayerBridge = {
    invoke: (async (command: string, args: Record<string, unknown>) => {
      calls.push({ command, args });
      if (command === 'get_pet_cached_skill_assets') {
        return options.assets;
      }
      return command === 'set_pet_skill_cursor' ? true : null;
    }) as PlayerBridge['invoke'],
    emitTo: async (target, event, payload) => {
      emitted.push({ target, event, payload });
    },
  };
  const player = new PetSkillPlayer(bridge, {
    petId: () => 'pet-1',
    accountUid: () => 'uid-1',
    species: () => options.species ?? 'cat',
    petScale: () => 2,
    onPose: (path) => poses.push(path),
    onAwayPhase: () => undefined,
    newId: () => REQUEST,
    now: () => 1000,
  });
  const cursorKinds = () =>
    calls.filter((c) => c.command === 'set_pet_skill_cursor').map((c) => c.args.kind);
  return { player, calls, emitted, poses, cursorKinds };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('PetSkillPlayer', () => {
  it.each([
    ['cat', 'wand'],
    ['dog', 'snack'],
  ])('a %s watches the %s cursor, then gets the system cursor back', async (species, kind) => {
    const { player, cursorKinds, emitted } = setup({ species });
    const outcome = player.play('wand-watch');
    await vi.advanceTimersByTimeAsync(POINTER_WATCH_MS - 1);
    expect(cursorKinds()).toEqual([kind]);
    await expect(player.play('sit')).resolves.toEqual({ ok: false, reason: 'busy' });
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toEqual({ ok: true });
    expect(cursorKinds()).toEqual([kind, null]);
    expect(emitted).toEqual([
      {
        target: 'main',
        event: SKILL_USED_EVENT,
        payload: { accountUid: 'uid-1', intentId: REQUEST, petId: 'pet-1', skillId: 'wand_watch' },
      },
    ]);
  });

  it('holds the pose found by its slot', async () => {
    const path = '/cache/pet-1/06-beg-front.webp';
    const { player, poses, emitted } = setup({
      assets: { petId: 'pet-1', generatedImagePaths: ['/c/05-sit-front.png', path], generatedVideoPaths: [] },
    });
    const outcome = player.play('beg');
    await vi.advanceTimersByTimeAsync(POSE_HOLD_MS);
    await expect(outcome).resolves.toEqual({ ok: true });
    expect(poses).toEqual([path, null]);
    expect(emitted).toHaveLength(1);
  });

  it.each([
    ['no pose of that slot', { petId: 'pet-1', generatedImagePaths: ['/c/05-sit-front.png'], generatedVideoPaths: [] }],
    ['another pet', { petId: 'pet-2', generatedImagePaths: ['/c/07-high-five-front.png'], generatedVideoPaths: [] }],
    ['an extra member', { petId: 'pet-1', generatedImagePaths: [], generatedVideoPaths: [], x: 1 }],
    ['a blank path', { petId: 'pet-1', generatedImagePaths: [' '], generatedVideoPaths: [] }],
  ])('fails without resources when the answer has %s', async (_, assets) => {
    const { player, poses, emitted } = setup({ assets });
    await expect(player.play('high-five')).resolves.toEqual({
      ok: false,
      reason: RESOURCES_UNAVAILABLE,
    });
    expect(poses).toEqual([]);
    expect(emitted).toEqual([]);
  });

  it('ends its walk off when a skill tutorial names it', async () => {
    const { player, calls, emitted } = setup();
    const outcome = player.play('walk-off-screen');
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls.map((c) => c.command)).toEqual(['begin_pet_skill_away']);
    expect(calls[0].args).toEqual({ awayDurationSec: 8, requestId: REQUEST });
    player.cancelTimedAway('0d1e2f6f-1c2a-4e8b-8d4c-5e9f607a8b9c');
    player.cancelTimedAway(REQUEST);
    await expect(outcome).resolves.toEqual({ ok: false, reason: CANCELED_BY_TUTORIAL });
    expect(calls.at(-1)?.command).toBe('restore_pet_after_skill_away');
    expect(emitted).toEqual([]);
  });

  it('ends its walk off when the pet is switched off', async () => {
    const { player } = setup();
    const outcome = player.play('walk-off-screen');
    await vi.advanceTimersByTimeAsync(1000);
    player.petHidden();
    await expect(outcome).resolves.toEqual({ ok: false, reason: PET_HIDDEN_DURING_PLAYBACK });
  });
});
