import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { POINTER_WATCH_MS, POSE_HOLD_MS } from './skillPlaybackChoices';
import { INTERACTION_DIAGNOSTIC_EVENT } from './skillDiagnostics';
import {
  PET_HIDDEN_DURING_PLAYBACK,
  PET_WINDOW_CLOSED_DURING_PLAYBACK,
  PetSkillPlayer,
  type PlayerBridge,
  RESOURCES_UNAVAILABLE,
} from './skillPlayer';
import { SKILL_USED_EVENT } from '../../../skills/skillUseEvent';
import { CANCELED_BY_TUTORIAL } from './timedAwaySkill';

const REQUEST = '6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f';

function setup(options: { species?: string; assets?: unknown; scale?: () => number } = {}) {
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
    petScale: options.scale ?? (() => 2),
    onPose: (path) => poses.push(path),
    onAwayPhase: () => undefined,
    newId: () => REQUEST,
    now: () => 1000,
  });
  const cursorKinds = () =>
    calls.filter((c) => c.command === 'set_pet_skill_cursor').map((c) => c.args.kind);
  const used = () => emitted.filter((e) => e.event === SKILL_USED_EVENT);
  const diagnostics = () =>
    emitted
      .filter((e) => e.event === INTERACTION_DIAGNOSTIC_EVENT && e.target === 'main')
      .map((e) => e.payload as Record<string, unknown>);
  return { player, calls, used, diagnostics, poses, cursorKinds };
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
    const { player, cursorKinds, used } = setup({ species });
    const outcome = player.play('wand-watch');
    await vi.advanceTimersByTimeAsync(POINTER_WATCH_MS - 1);
    expect(cursorKinds()).toEqual([kind]);
    await expect(player.play('sit')).resolves.toEqual({ ok: false, reason: 'busy' });
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toEqual({ ok: true });
    expect(cursorKinds()).toEqual([kind, null]);
    expect(used()).toEqual([
      {
        target: 'main',
        event: SKILL_USED_EVENT,
        payload: { accountUid: 'uid-1', intentId: REQUEST, petId: 'pet-1', skillId: 'wand_watch' },
      },
    ]);
  });

  it('asks for the cursor again when the clamped scale changes during a watch, and only then', async () => {
    let scale = 1;
    const { player, calls } = setup({ scale: () => scale });
    const cursorCalls = () => calls.filter((c) => c.command === 'set_pet_skill_cursor');
    player.refreshCursor(); // no watch yet: the system cursor stays
    expect(cursorCalls()).toHaveLength(0);
    const outcome = player.play('wand-watch');
    await vi.advanceTimersByTimeAsync(0);
    scale = 1.5;
    player.refreshCursor();
    scale = 2; // clamps to 1.8
    player.refreshCursor();
    scale = 1.8; // the same clamped scale: nothing new
    player.refreshCursor();
    await vi.advanceTimersByTimeAsync(POINTER_WATCH_MS);
    await outcome;
    scale = 1;
    player.refreshCursor(); // the watch is over
    const sent = cursorCalls().map((c) => c.args);
    expect(sent.map((args) => args.kind)).toEqual(['wand', 'wand', 'wand', null]);
    const generations = sent.map((args) => args.generation as number);
    expect([...generations].sort((a, b) => a - b)).toEqual(generations);
    expect(new Set(generations).size).toBe(generations.length);
  });

  it.each([
    ['sit', '/c/05-sit-front.png'],
    ['beg', '/cache/pet-1/15-beg-front.webp'],
    ['high-five', '/c/16-high-five-front.png'],
  ] as const)('%s holds its own pose, found by its slot', async (skill, path) => {
    const { player, poses, used } = setup({
      assets: {
        petId: 'pet-1',
        generatedImagePaths: [
          '/c/06-stand-alert.png',
          '/c/07-stretch.png',
          '/c/05-sit-front.png',
          '/cache/pet-1/15-beg-front.webp',
          '/c/16-high-five-front.png',
        ],
        generatedVideoPaths: [],
      },
    });
    const outcome = player.play(skill);
    await vi.advanceTimersByTimeAsync(POSE_HOLD_MS);
    await expect(outcome).resolves.toEqual({ ok: true });
    expect(poses).toEqual([path, null]);
    expect(used()).toHaveLength(1);
  });

  it.each([
    ['no pose of that slot', { petId: 'pet-1', generatedImagePaths: ['/c/05-sit-front.png'], generatedVideoPaths: [] }],
    ['another pet', { petId: 'pet-2', generatedImagePaths: ['/c/16-high-five-front.png'], generatedVideoPaths: [] }],
    ['an extra member', { petId: 'pet-1', generatedImagePaths: [], generatedVideoPaths: [], x: 1 }],
    ['a blank path', { petId: 'pet-1', generatedImagePaths: [' '], generatedVideoPaths: [] }],
  ])('fails without resources when the answer has %s', async (_, assets) => {
    const { player, poses, used } = setup({ assets });
    await expect(player.play('high-five')).resolves.toEqual({
      ok: false,
      reason: RESOURCES_UNAVAILABLE,
    });
    expect(poses).toEqual([]);
    expect(used()).toEqual([]);
  });

  it('ends its walk off when a skill tutorial names it', async () => {
    const { player, calls, used } = setup();
    const outcome = player.play('walk-off-screen');
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls.map((c) => c.command)).toEqual(['begin_pet_skill_away']);
    expect(calls[0].args).toEqual({ awayDurationSec: 8, requestId: REQUEST });
    player.cancelTimedAway('0d1e2f6f-1c2a-4e8b-8d4c-5e9f607a8b9c');
    player.cancelTimedAway(REQUEST);
    await expect(outcome).resolves.toEqual({ ok: false, reason: CANCELED_BY_TUTORIAL });
    expect(calls.at(-1)?.command).toBe('restore_pet_after_skill_away');
    expect(used()).toEqual([]);
  });

  it.each([
    ['walk-off-screen', 1000],
    ['wand-watch', 1000],
    ['beg', 1000],
  ] as const)('ends %s when the pet is switched off', async (skill, after) => {
    const { player, used, poses } = setup({
      assets: { petId: 'pet-1', generatedImagePaths: ['/c/15-beg-front.png'], generatedVideoPaths: [] },
    });
    const outcome = player.play(skill);
    await vi.advanceTimersByTimeAsync(after);
    player.petHidden();
    await expect(outcome).resolves.toEqual({ ok: false, reason: PET_HIDDEN_DURING_PLAYBACK });
    expect(used()).toEqual([]);
    expect(poses.at(-1) ?? null).toBeNull();
  });

  describe('the pet window closing', () => {
    it('settles a walk off with the native side, then reports it failed', async () => {
      const { player, calls, used, diagnostics } = setup();
      const outcome = player.play('walk-off-screen');
      await vi.advanceTimersByTimeAsync(1000);
      expect(calls.map((c) => c.command)).toEqual(['begin_pet_skill_away']);
      player.windowClosed();
      // The settling restore answers true, yet the skill still counts as failed.
      await expect(outcome).resolves.toEqual({ ok: false, reason: PET_WINDOW_CLOSED_DURING_PLAYBACK });
      expect(calls.map((c) => c.command)).toEqual(['begin_pet_skill_away', 'restore_pet_after_skill_away']);
      expect(used()).toEqual([]);
      expect(diagnostics().at(-1)).toMatchObject({
        stage: 'failed',
        skill: 'walk_off_screen',
        reason: PET_WINDOW_CLOSED_DURING_PLAYBACK,
      });
    });

    it('gives the system cursor back when a pointer watch is cut short', async () => {
      const { player, cursorKinds } = setup();
      const outcome = player.play('wand-watch');
      await vi.advanceTimersByTimeAsync(100);
      player.windowClosed();
      await expect(outcome).resolves.toEqual({ ok: false, reason: PET_WINDOW_CLOSED_DURING_PLAYBACK });
      expect(cursorKinds()).toEqual(['wand', null]);
    });

    it('changes nothing when no skill plays, and the next skill plays in full', async () => {
      const { player, used } = setup();
      player.windowClosed();
      const outcome = player.play('wand-watch');
      await vi.advanceTimersByTimeAsync(POINTER_WATCH_MS);
      await expect(outcome).resolves.toEqual({ ok: true });
      expect(used()).toHaveLength(1);
    });
  });

  describe('interaction diagnostics', () => {
    it('records the start and the completion under the intent id of the report', async () => {
      const { player, diagnostics, used } = setup();
      const outcome = player.play('wand-watch');
      await vi.advanceTimersByTimeAsync(POINTER_WATCH_MS);
      await outcome;
      const common = {
        blocker_experience: null,
        blocker_phase: null,
        entry: 'skill_menu',
        intent_id: REQUEST,
        occurred_at_ms: 1000,
        pet_id: 'pet-1',
        reason: null,
        skill: 'wand_watch',
        unavailable_detail: null,
      };
      expect(diagnostics()).toEqual([
        { ...common, stage: 'started' },
        { ...common, stage: 'completed' },
      ]);
      expect((used()[0].payload as { intentId: string }).intentId).toBe(REQUEST);
    });

    it('names the skill in the way of a blocked start', async () => {
      const { player, diagnostics } = setup();
      void player.play('walk-off-screen');
      await vi.advanceTimersByTimeAsync(1000);
      await player.play('sit');
      expect(diagnostics().at(-1)).toMatchObject({
        stage: 'blocked',
        skill: 'sit',
        reason: 'busy',
        blocker_experience: 'walk_off_screen',
        blocker_phase: 'away',
      });
    });

    it.each([
      ['pose_not_cached', { petId: 'pet-1', generatedImagePaths: [], generatedVideoPaths: [] }],
      ['assets_of_another_pet', { petId: 'pet-2', generatedImagePaths: [], generatedVideoPaths: [] }],
      ['assets_unreadable', { petId: 'pet-1' }],
    ])('says why no pose was found: %s', async (detail, assets) => {
      const { player, diagnostics } = setup({ assets });
      await player.play('sit');
      expect(diagnostics().at(-1)).toMatchObject({
        stage: 'failed',
        reason: RESOURCES_UNAVAILABLE,
        unavailable_detail: detail,
      });
    });
  });
});
