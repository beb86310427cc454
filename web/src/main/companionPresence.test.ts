import { describe, expect, it, vi } from 'vitest';

import { createStorageArea } from '../frame/storage/storageArea';
import type { AnalyticsSeam } from './analytics';
import { createCompanionPresenceTracker, recordAliveDay } from './companionPresence';
import { normalizeSettingsView } from './settingsView';

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  const storage = {
    get length() {
      return items.size;
    },
    key: (index: number) => [...items.keys()][index] ?? null,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
    clear: () => items.clear(),
  } as Storage;
  return { items, area: createStorageArea('local', () => storage) };
}

function analyticsSpy() {
  const track = vi.fn();
  const analytics: AnalyticsSeam = { track, flushAnalytics: () => Promise.resolve() };
  return { track, analytics };
}

const view = (petEnabled: boolean, activePetId: string) =>
  normalizeSettingsView({
    petEnabled,
    activePetId,
    pets: [
      { id: 'mine', source: 'user' },
      { id: 'adopted-1', source: 'adopted' },
    ],
  });

describe('companion presence', () => {
  it('records the baseline, hides, shows again and switches pets', () => {
    let now = 1_000_000;
    const { track, analytics } = analyticsSpy();
    const tracker = createCompanionPresenceTracker(analytics, () => now);
    tracker.evaluate(view(true, 'mine'));
    now += 61_900;
    tracker.evaluate(view(true, 'mine'));
    tracker.evaluate(view(false, 'mine'));
    tracker.evaluate(view(true, 'adopted-1'));
    now += 5_000;
    tracker.evaluate(view(true, 'mine'));
    expect(track.mock.calls).toEqual([
      ['companion_started', { pet_id: 'mine', pet_type: 'custom' }],
      ['companion_hide', { duration: 61, pet_id: 'mine', pet_type: 'custom' }],
      ['companion_started', { pet_id: 'adopted-1', pet_type: 'adopt' }],
      ['companion_hide', { duration: 5, pet_id: 'adopted-1', pet_type: 'adopt' }],
      ['companion_started', { pet_id: 'mine', pet_type: 'custom' }],
    ]);
  });

  it('records nothing for a first evaluation without a shown pet', () => {
    const { track, analytics } = analyticsSpy();
    const tracker = createCompanionPresenceTracker(analytics, () => 0);
    tracker.evaluate(normalizeSettingsView({ petEnabled: true, pets: [] }));
    tracker.evaluate(view(false, 'mine'));
    expect(track).not.toHaveBeenCalled();
  });
});

describe('alive days', () => {
  const day = () => new Date(2026, 2, 5, 9, 0);
  const stored = (lastDate: string, count?: string): Record<string, string> => ({
    'companion_alive_daily:last_date': lastDate,
    ...(count === undefined ? {} : { 'companion_alive_daily:count': count }),
  });

  it.each<[string, Record<string, string>, string]>([
    ['a first day', {}, '1'],
    ['a last date without a count', stored('2026-03-04'), '2'],
    ['a stored count', stored('2026-03-04', '6'), '7'],
    ['a count that is not a number', stored('2026-03-04', 'many'), '1'],
    ['a negative count', stored('2026-03-04', '-4'), '1'],
  ])('counts a new local day after %s', (_, before, count) => {
    const { items, area } = memoryStorage(before);
    const { track, analytics } = analyticsSpy();
    expect(recordAliveDay({ petEnabled: true }, area, analytics, day)).toBe(true);
    expect(items.get('companion_alive_daily:last_date')).toBe('2026-03-05');
    expect(items.get('companion_alive_daily:count')).toBe(count);
    expect(track).toHaveBeenCalledWith('companion_alive_daily');
  });

  it.each<[string, boolean, Record<string, string>]>([
    ['the same day again', true, stored('2026-03-05', '3')],
    ['the pet switched off', false, {}],
  ])('counts nothing for %s', (_, petEnabled, before) => {
    const { items, area } = memoryStorage(before);
    const { track, analytics } = analyticsSpy();
    expect(recordAliveDay({ petEnabled }, area, analytics, day)).toBe(false);
    expect(Object.fromEntries(items)).toEqual(before);
    expect(track).not.toHaveBeenCalled();
  });
});
