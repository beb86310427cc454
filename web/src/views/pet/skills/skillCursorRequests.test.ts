import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  clampPetScale,
  type CursorBridge,
  type GenerationHolder,
  nextSkillCursorGeneration,
  SkillCursorRequests,
  skillCursorKindFor,
} from './skillCursorRequests';

function setup(answer: () => Promise<unknown> = async () => true) {
  const calls: Record<string, unknown>[] = [];
  const bridge: CursorBridge = {
    invoke: (async (_command: string, args: Record<string, unknown>) => {
      calls.push(args);
      return answer();
    }) as CursorBridge['invoke'],
  };
  const holder: GenerationHolder = {};
  const requests = new SkillCursorRequests(bridge, () => 1_000, holder);
  return { calls, requests, holder };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('skill cursor generations', () => {
  it('grows within the same millisecond and jumps to the clock when it is ahead', () => {
    const holder: GenerationHolder = {};
    const first = nextSkillCursorGeneration(1_700_000_000_000, holder);
    const second = nextSkillCursorGeneration(1_700_000_000_000, holder);
    expect(first).toBe(1_700_000_000_000_000);
    expect(second).toBe(first + 1);
    expect(nextSkillCursorGeneration(1_700_000_000_001, holder)).toBe(1_700_000_000_001_000);
    // A clock that steps back never makes a smaller generation.
    expect(nextSkillCursorGeneration(5, holder)).toBe(1_700_000_000_001_001);
    expect(holder.__zorlanPetSkillCursorGeneration).toBe(1_700_000_000_001_001);
  });

  it.each([
    [0.1, 0.25],
    [1, 1],
    [2.5, 1.8],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
  ])('clamps the pet scale %s to %s', (scale, clamped) => {
    expect(clampPetScale(scale)).toBe(clamped);
  });

  it('asks for treats for dogs and the wand for everyone else', () => {
    expect(skillCursorKindFor('dog')).toBe('snack');
    expect(skillCursorKindFor('cat')).toBe('wand');
    expect(skillCursorKindFor(null)).toBe('wand');
  });
});

describe('SkillCursorRequests', () => {
  it('sends again only when the kind or the clamped scale changes, and restores once', async () => {
    const { calls, requests } = setup();
    requests.want('wand', 1);
    requests.want('wand', 1);
    requests.want('wand', 2); // clamped to 1.8: a change
    requests.want('wand', 1.9); // still 1.8
    requests.want('snack', 1.9);
    requests.stop();
    requests.stop();
    await flush();
    expect(calls.map((call) => call.kind)).toEqual(['wand', 'wand', 'snack', null]);
    const generations = calls.map((call) => call.generation as number);
    expect(generations).toEqual([...generations].sort((a, b) => a - b));
    expect(new Set(generations).size).toBe(4);
  });

  it('notes a false answer as stale and logs failures by direction', async () => {
    const { requests } = setup(async () => false);
    requests.want('wand', 1);
    requests.stop();
    await flush();
    expect(console.info).toHaveBeenCalledWith(
      '[pet-window] ignored stale request to enable the Skill cursor',
    );
    expect(console.info).toHaveBeenCalledWith(
      '[pet-window] ignored stale request to restore the Skill cursor',
    );

    const failing = setup(async () => {
      throw new Error('refused');
    });
    failing.requests.want('snack', 1);
    failing.requests.stop();
    await flush();
    expect(console.error).toHaveBeenCalledWith(
      '[pet-window] failed to enable the Skill cursor',
      expect.any(Error),
    );
    expect(console.error).toHaveBeenCalledWith(
      '[pet-window] failed to restore the cursor',
      expect.any(Error),
    );
  });

  it('restores nothing when no cursor was asked for', async () => {
    const { calls, requests } = setup();
    requests.stop();
    await flush();
    expect(calls).toEqual([]);
  });
});
