import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  type AwayBridge,
  type AwayPhase,
  CANCELED_BY_TUTORIAL,
  TIMED_AWAY_RETURN_EVENT,
  TimedAwaySkill,
} from './timedAwaySkill';

const REQUEST = '6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f';
const OTHER = '0d1e2f6f-1c2a-4e8b-8d4c-5e9f607a8b9c';

type Answer = () => Promise<unknown>;

function setup(answers: Record<string, Answer> = {}) {
  const calls: string[] = [];
  const phases: AwayPhase[] = [];
  let pet = 'pet-1';
  const bridge: AwayBridge = {
    invoke: (async (command: string) => {
      calls.push(command);
      return (answers[command] ?? (async () => null))();
    }) as AwayBridge['invoke'],
  };
  const skill = new TimedAwaySkill(
    bridge,
    {
      petId: () => pet,
      onPhase: (phase) => phases.push(phase),
      playExit: async () => undefined,
      playReturn: async () => undefined,
    },
    { requestId: REQUEST, awayDurationSec: 10, petId: 'pet-1' },
  );
  const due = (restored: boolean, requestId = REQUEST, source = 'native') =>
    skill.deliverReturn({
      event: TIMED_AWAY_RETURN_EVENT,
      id: 1,
      payload: { requestId, restored },
      source,
    });
  return { skill, calls, phases, due, switchPet: (id: string) => (pet = id) };
}

const never: Answer = () => new Promise(() => undefined);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('TimedAwaySkill', () => {
  it('walks off, waits away, returns on the native event and settles with a restore', async () => {
    const { skill, calls, phases, due } = setup();
    const outcome = skill.run();
    await vi.advanceTimersByTimeAsync(0);
    expect(skill.currentPhase).toBe('away');
    due(true);
    await expect(outcome).resolves.toEqual({ ok: true });
    expect(phases).toEqual(['exit-preparing', 'exiting', 'hiding', 'away', 'returning', 'ended']);
    expect(calls).toEqual(['begin_pet_skill_away', 'restore_pet_after_skill_away']);
  });

  it('fails when the native side could not prepare the return', async () => {
    const { skill, due } = setup();
    const outcome = skill.run();
    await vi.advanceTimersByTimeAsync(0);
    due(false);
    await expect(outcome).resolves.toEqual({
      ok: false,
      reason: 'The pet window could not be prepared for the Return Phrase.',
    });
  });

  it('ignores return events of other requests and senders, then restores by its fallback', async () => {
    const { skill, calls, due } = setup();
    const outcome = skill.run();
    await vi.advanceTimersByTimeAsync(0);
    due(true, OTHER);
    due(true, REQUEST, 'main');
    await vi.advanceTimersByTimeAsync(10_000 + 15_000 - 1);
    expect(skill.currentPhase).toBe('away');
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toEqual({ ok: true });
    expect(calls).toEqual([
      'begin_pet_skill_away',
      'restore_pet_after_skill_away',
      'restore_pet_after_skill_away',
    ]);
  });

  it('fails when the pet window cannot be hidden', async () => {
    const { skill } = setup({
      begin_pet_skill_away: async () => {
        throw new Error('busy');
      },
    });
    await expect(skill.run()).resolves.toEqual({
      ok: false,
      reason: 'The pet window could not enter the timed-away interval.',
    });
    expect(console.error).toHaveBeenCalledWith(
      '[skills] failed to hide pet for timed-away Skill',
      expect.any(Error),
    );
  });

  it('gives an unanswered fallback restore 5000 ms, naming the restore', async () => {
    const { skill } = setup({ restore_pet_after_skill_away: never });
    const outcome = skill.run();
    await vi.advanceTimersByTimeAsync(25_000);
    expect(skill.currentPhase).toBe('restoring');
    await vi.advanceTimersByTimeAsync(5000); // the fallback's limit
    await vi.advanceTimersByTimeAsync(5000); // the settle's own restore
    await expect(outcome).resolves.toEqual({
      ok: false,
      reason: 'The pet window could not be restored after this Skill.',
    });
    expect(console.error).toHaveBeenCalledWith(
      '[skills] timed-away Return fallback could not restore the pet',
      new Error('The timed-away pet window restore acknowledgement timed out.'),
    );
  });

  it('settles with a cancel when the pet changed, naming the cancel when it times out', async () => {
    const { skill, calls, switchPet } = setup({ cancel_pet_skill_away: never });
    const outcome = skill.run();
    await vi.advanceTimersByTimeAsync(0);
    switchPet('pet-2');
    skill.fail(CANCELED_BY_TUTORIAL);
    await vi.advanceTimersByTimeAsync(5000);
    await expect(outcome).resolves.toEqual({
      ok: false,
      reason: 'The previous pet window owner could not be released after this Skill.',
    });
    expect(calls.at(-1)).toBe('cancel_pet_skill_away');
    expect(console.error).toHaveBeenCalledWith(
      '[skills] failed to settle the timed-away pet window',
      new Error('The timed-away pet window cancel acknowledgement timed out.'),
    );
  });

  it('keeps the first reason when the skill is ended twice', async () => {
    const { skill } = setup();
    const outcome = skill.run();
    await vi.advanceTimersByTimeAsync(0);
    skill.fail(CANCELED_BY_TUTORIAL);
    skill.fail('another reason');
    await expect(outcome).resolves.toEqual({ ok: false, reason: CANCELED_BY_TUTORIAL });
  });
});
