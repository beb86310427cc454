import { describe, expect, it } from 'vitest';

import { bundledOrchestration } from './bundled';
import { checkOrchestration, graphProblem, orchestrationProblem } from './checks';
import type { Orchestration, Period, Phrase } from './schema';

type Change = (orchestration: Orchestration) => Orchestration;

const phrase = (id: string, from: string, to: string, clips: string[]): Phrase => ({
  id,
  kind: 'test',
  from,
  to,
  clips,
  minIntervalSec: 0,
});

const withPhrase =
  (id: string, change: Partial<Phrase>): Change =>
  (value) => ({
    ...value,
    phrases: value.phrases.map((entry) => (entry.id === id ? { ...entry, ...change } : entry)),
  });

const withPool =
  (periodId: string, change: (pool: Period['pool']) => Period['pool']): Change =>
  (value) => ({
    ...value,
    periods: value.periods.map((period) =>
      period.id === periodId ? { ...period, pool: change(period.pool) } : period,
    ),
  });

const without = (phraseId: string) => (pool: Period['pool']) =>
  pool.filter((entry) => entry.phraseId !== phraseId);
const adding = (phraseId: string) => (pool: Period['pool']) => [...pool, { phraseId, weight: 1 }];

// A phrase that leaves the pet lying belly-up, where only `roll-back` starts.
const addBellyUp: Change = (value) => ({
  ...value,
  phrases: [
    ...value.phrases,
    phrase('roll-over', 'sphinx', 'belly-up', ['15-tr-sphinx-to-belly-up']),
    phrase('roll-back', 'belly-up', 'sphinx', ['14-tr-belly-up-to-sphinx']),
  ],
});

const compose =
  (...changes: Change[]): Change =>
  (value) =>
    changes.reduce((current, change) => change(current), value);

describe('orchestration checks', () => {
  it.each(['cat', 'dog'] as const)('the built-in %s orchestration passes every check', (species) => {
    expect(checkOrchestration(species, bundledOrchestration(species), { graph: true })).toEqual({
      ok: true,
      orchestration: bundledOrchestration(species),
    });
  });

  it.each<[string, Change, string]>([
    ['an unknown clip stem', withPhrase('sphinx-blink', { clips: ['99-idle-unknown'] }), 'unknown clip 99-idle-unknown'],
    ['a first clip away from `from`', withPhrase('wake', { from: 'sphinx' }), 'does not start at'],
    ['a last clip away from `to`', withPhrase('settle-to-sleep', { to: 'sphinx' }), 'does not end at'],
    [
      'clips that do not meet',
      withPhrase('loaf-rest', { clips: ['16-tr-sphinx-to-loaf', '19-tr-sit-to-sphinx'] }),
      'do not meet',
    ],
    ['a pool naming a missing phrase', withPool('T3', adding('fetch-ball')), 'names unknown phrase fetch-ball'],
  ])('refuses %s', (_, change, problem) => {
    const broken = change(bundledOrchestration('cat'));
    expect(orchestrationProblem(broken)).toContain(problem);
    expect(checkOrchestration('cat', broken, { graph: false })).toMatchObject({ ok: false });
  });

  it.each<[string, Change, string]>([
    [
      'a dead-end phrase',
      (value) => ({ ...value, phrases: [...value.phrases, phrase('lie-back', 'sphinx', 'belly-up', ['15-tr-sphinx-to-belly-up'])] }),
      'phrase lie-back is a dead end at belly-up',
    ],
    [
      'a pool that cannot continue within its own period',
      compose(addBellyUp, withPool('T3', adding('roll-over'))),
      'period T3 phrase roll-over ends at belly-up, where its pool has nothing to play',
    ],
    [
      'a pool whose next period cannot continue',
      compose(addBellyUp, withPool('T3', adding('roll-over')), withPool('T3', adding('roll-back'))),
      'period T3 phrase roll-over ends at belly-up, where period T4 has nothing to play',
    ],
    [
      'a morning that cannot wake the pet the night left curled',
      withPool('T2', without('wake')),
      'period T1 phrase settle-to-sleep ends at curled, where period T2 has nothing to play',
    ],
    [
      'a last period that the first cannot continue',
      compose(
        withPool('T6', adding('settle-to-sleep')),
        withPool('T6', adding('sleep-on')),
        ...['settle-to-sleep', 'sleep-on', 'wake'].map((id) => withPool('T1', without(id))),
      ),
      'period T6 phrase settle-to-sleep ends at curled, where period T1 has nothing to play',
    ],
    [
      'a T6 phrase ending where another period has nothing to play',
      compose(withPool('T6', adding('settle-to-sleep')), withPool('T6', adding('wake'))),
      'period T6 phrase settle-to-sleep ends at curled, where period T3 has nothing to play',
    ],
  ])('the graph refuses %s', (_, change, problem) => {
    const broken = change(bundledOrchestration('cat'));
    expect(orchestrationProblem(broken)).toBeNull();
    expect(graphProblem(broken)).toBe(problem);
    expect(checkOrchestration('cat', broken, { graph: true })).toEqual({ ok: false, problem });
    expect(checkOrchestration('cat', broken, { graph: false }).ok).toBe(true);
  });

  it('holds only T6 to every other period', () => {
    const curledEvening = compose(withPool('T6', adding('settle-to-sleep')), withPool('T6', adding('wake')));
    const renamed = (value: Orchestration) => ({
      ...value,
      periods: value.periods.map((period) => (period.id === 'T6' ? { ...period, id: 'T7' } : period)),
    });
    expect(graphProblem(compose(curledEvening, renamed)(bundledOrchestration('cat')))).toBeNull();
  });

  it.each<[string, unknown]>([
    ['an unknown key', { ...bundledOrchestration('cat'), extra: true }],
    ['no phrases', { ...bundledOrchestration('cat'), phrases: [] }],
    ['no periods', { ...bundledOrchestration('cat'), periods: [] }],
    ['an empty version', { ...bundledOrchestration('cat'), version: '' }],
    ['an end after the day', withPeriod({ endMinutes: 1441 })],
    ['a jitter above an hour', withPeriod({ jitterMinutes: 61 })],
  ])('refuses the shape with %s', (_, value) => {
    expect(checkOrchestration('cat', value, { graph: false }).ok).toBe(false);
  });

  it('refuses another species after the other checks', () => {
    expect(checkOrchestration('cat', bundledOrchestration('dog'), { graph: true })).toEqual({
      ok: false,
      problem: 'orchestration is for dog, not cat',
    });
  });
});

function withPeriod(change: Partial<Period>): Orchestration {
  const value = bundledOrchestration('cat');
  return { ...value, periods: [{ ...value.periods[0], ...change }, ...value.periods.slice(1)] };
}
