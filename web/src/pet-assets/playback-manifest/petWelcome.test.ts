import { describe, expect, it } from 'vitest';

import { memoryArea } from '../../frame/diagnostics/testing/memoryArea';
import { frameKeys } from '../../frame/storage';
import { markPetWelcomePending, readPetWelcome, startPetWelcome } from './petWelcome';

describe("a pet's welcome", () => {
  it('starts once, when the pet is first shown after it moved in, and keeps that moment', () => {
    const area = memoryArea();
    expect(startPetWelcome(area, 'p1', 1_000)).toBeNull();
    markPetWelcomePending(area, 'p1');
    expect(startPetWelcome(area, 'p1', 5_000)).toBe(5_000);
    expect(startPetWelcome(area, 'p1', 9_000)).toBe(5_000);
    expect(readPetWelcome(area, 'p1')).toEqual({ pending: false, startedAtMs: 5_000 });
    // Another pet has a welcome of its own.
    expect(startPetWelcome(area, 'p2', 9_000)).toBeNull();
    // A pet moving in again welcomes anew.
    markPetWelcomePending(area, 'p1');
    expect(startPetWelcome(area, 'p1', 20_000)).toBe(20_000);
  });

  it.each([
    ['not JSON', 'pending'],
    ['an extra member', JSON.stringify({ pending: true, startedAtMs: null, extra: 1 })],
    ['a time of 0', JSON.stringify({ pending: false, startedAtMs: 0 })],
    ['a text for the flag', JSON.stringify({ pending: 'true', startedAtMs: null })],
  ])('reads a record with %s as none, and does not start it', (_name, text) => {
    const area = memoryArea();
    area.write(frameKeys.petWelcome('p1'), text);
    expect(readPetWelcome(area, 'p1')).toBeNull();
    expect(startPetWelcome(area, 'p1', 5_000)).toBeNull();
    expect(area.read(frameKeys.petWelcome('p1'))).toBe(text);
  });
});
