import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { finishSkillMenuResize, type MenuBridge, type MenuClock } from './skillMenuResize';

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
    await expect(done).resolves.toBeUndefined();
    expect(finishes()).toBe(3);
  });

  it('ends quietly when the lease is no longer active', async () => {
    const { bridge, clock, commands } = setup(() => true, () => false);
    await expect(finishSkillMenuResize(bridge, clock, false, 7, 'trace')).resolves.toBeUndefined();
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
