import { describe, expect, it } from 'vitest';

import { recordOptionalPractice } from './optionalPractice';
import { RememberedHints } from './rememberedHints';

const INTENT = '6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f';
const PAYLOAD = {
  correlation_id: 'c-1',
  pet_id: 'pet-1',
  skill: 'high_five',
  stage: 'completed',
  entry: 'skill_hint',
  intent_id: INTENT,
  reason: null,
  occurred_at_ms: 99,
};
const CURRENT = { accountId: 'uid-1', petId: 'pet-1' };

function remembered() {
  const hints = new RememberedHints();
  hints.remember('c-1', { accountId: 'uid-1', petId: 'pet-1', skillId: 'high-five' });
  return hints;
}

function record(change: Record<string, unknown> = {}, source = 'pet') {
  return { event: 'skills://optional-practice', id: 1, source, payload: { ...PAYLOAD, ...change } };
}

describe('recordOptionalPractice', () => {
  it('tracks a record of a hint this window handed over', () => {
    const tracked: [string, Record<string, unknown>][] = [];
    const done = recordOptionalPractice(record(), remembered(), CURRENT, (name, properties) =>
      tracked.push([name, properties]),
    );
    expect(done).toBe(true);
    expect(tracked).toEqual([['skill_optional_practice', PAYLOAD]]);
  });

  it.each<[string, ReturnType<typeof record>, typeof CURRENT | null]>([
    ['from another window', record({}, 'main'), CURRENT],
    ['for a hint never handed over', record({ correlation_id: 'c-2' }), CURRENT],
    ['for another skill than handed over', record({ skill: 'sit' }), CURRENT],
    ['for another pet than handed over', record({ pet_id: 'pet-2' }), { ...CURRENT, petId: 'pet-2' }],
    ['after the account changed', record(), { ...CURRENT, accountId: 'uid-2' }],
    ['after the active pet changed', record(), { ...CURRENT, petId: 'pet-2' }],
    ['while signed out and petless', record(), null],
    ['with an unknown stage', record({ stage: 'skipped' }), CURRENT],
    ['with a member the record does not have', record({ extra: 1 }), CURRENT],
    ['with an intent id that is no UUID', record({ intent_id: 'i-1' }), CURRENT],
    ['with a negative time', record({ occurred_at_ms: -1 }), CURRENT],
    ['with the hyphenated skill id', record({ skill: 'high-five' }), CURRENT],
  ])('ignores a record %s', (_name, incoming, current) => {
    const tracked: unknown[] = [];
    expect(recordOptionalPractice(incoming, remembered(), current, (...args) => tracked.push(args))).toBe(false);
    expect(tracked).toEqual([]);
  });
});
