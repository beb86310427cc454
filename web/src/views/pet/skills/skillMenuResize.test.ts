import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { MenuRecord, SkillDiagnostics } from './skillDiagnostics';
import {
  finishDrawnSkillMenu,
  finishSkillMenuResize,
  type MenuBridge,
  type MenuClock,
  requestSkillMenu,
} from './skillMenuResize';

function setup(finishFails: (attempt: number) => boolean, leaseActive: () => boolean) {
  const commands: string[] = [];
  let attempt = 0;
  const bridge: MenuBridge = {
    invoke: (async (command: string) => {
      commands.push(command);
      if (command === 'finish_pet_skill_menu_resize_transition') {
        attempt += 1;
        if (finishFails(attempt)) {
          throw new Error(`not yet ${attempt}`);
        }
        return null;
      }
      return leaseActive();
    }) as MenuBridge['invoke'],
  };
  const clock: MenuClock = {
    now: () => Date.now(),
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  };
  const finishes = () =>
    commands.filter((c) => c === 'finish_pet_skill_menu_resize_transition').length;
  return { bridge, clock, commands, finishes };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('finishSkillMenuResize', () => {
  it('retries every 50 ms while the lease is held and stops once the finish succeeds', async () => {
    const { bridge, clock, finishes } = setup((n) => n < 3, () => true);
    const done = finishSkillMenuResize(bridge, clock, true, 7, 'trace');
    await vi.advanceTimersByTimeAsync(49);
    expect(finishes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(finishes()).toBe(2);
    await vi.advanceTimersByTimeAsync(50);
    await expect(done).resolves.toBe('finished');
    expect(finishes()).toBe(3);
  });

  it('ends quietly when the lease is no longer active', async () => {
    const { bridge, clock, commands } = setup(() => true, () => false);
    await expect(finishSkillMenuResize(bridge, clock, false, 7, 'trace')).resolves.toBe('lease-inactive');
    expect(commands).toEqual([
      'finish_pet_skill_menu_resize_transition',
      'is_pet_snapshot_lease_active',
    ]);
  });

  it('reports the last error after 1000 ms of failures', async () => {
    const { bridge, clock, finishes } = setup(() => true, () => true);
    const done = finishSkillMenuResize(bridge, clock, true, 7, 'trace');
    const outcome = expect(done).rejects.toThrow('not yet 21');
    await vi.advanceTimersByTimeAsync(1000);
    await outcome;
    expect(finishes()).toBe(21); // at 0, 50, …, 1000 ms
  });
});

describe('skill menu diagnostics', () => {
  function steps(answer: (command: string) => unknown) {
    const records: MenuRecord[] = [];
    const diagnostics: SkillDiagnostics = {
      interaction: () => undefined,
      menu: (record) => records.push(record),
    };
    const bridge: MenuBridge = {
      invoke: (async (command: string) => {
        const value = answer(command);
        if (value instanceof Error) {
          throw value;
        }
        return value;
      }) as MenuBridge['invoke'],
    };
    return { steps: { bridge, diagnostics, petId: 'pet-1' }, records };
  }
  const clock: MenuClock = { now: () => 0, wait: async () => undefined };

  it('records the request and the native answer, from the layout still shown', async () => {
    const { steps: menu, records } = steps(() => 4);
    await expect(requestSkillMenu(menu, true, 't1')).resolves.toBe(4);
    expect(records).toEqual([
      { open: true, traceId: 't1', petId: 'pet-1', presentation: 'default', stage: 'native-requested' },
      { open: true, traceId: 't1', petId: 'pet-1', presentation: 'default', stage: 'native-resized', generation: 4 },
    ]);
  });

  it('records a refused request with its error, and still rejects', async () => {
    const { steps: menu, records } = steps(() => new Error('pet window only'));
    await expect(requestSkillMenu(menu, false, 't2')).rejects.toThrow('pet window only');
    expect(records.at(-1)).toEqual({
      open: false,
      traceId: 't2',
      petId: 'pet-1',
      presentation: 'skill-menu',
      stage: 'native-failed',
      reason: 'pet window only',
    });
  });

  it.each([
    ['finished', () => null, 'finished', undefined],
    ['finish-lease-inactive', (c: string) => (c === 'is_pet_snapshot_lease_active' ? false : new Error('gone')), 'finished', undefined],
    ['finish-failed', (c: string) => (c === 'is_pet_snapshot_lease_active' ? new Error('no lease table') : new Error('gone')), 'rejected', 'no lease table'],
  ] as const)('records the finish as %s', async (stage, answer, settles, reason) => {
    const { steps: menu, records } = steps(answer);
    const done = finishDrawnSkillMenu(menu, clock, true, 9, 't3');
    await (settles === 'finished' ? expect(done).resolves.toBeUndefined() : expect(done).rejects.toThrow(reason));
    expect(records).toEqual([
      { open: true, traceId: 't3', generation: 9, petId: 'pet-1', presentation: 'skill-menu', stage, ...(reason === undefined ? {} : { reason }) },
    ]);
  });
});
