import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { memoryArea } from '../../frame/diagnostics/testing/memoryArea';
import { featureKeys } from '../../frame/storage';
import { REFRESH_INTERVAL_MS, startConfigRefresher } from './refresher';
import type { WellnessConfigFetchResult } from './fetchConfig';
import { DEFAULT_WELLNESS_CONFIG, wellnessConfigSchema } from './schema';

const KEY = featureKeys.wellnessConfig;
const T0 = 1_800_000_000_000;
const quiet = { ...DEFAULT_WELLNESS_CONFIG, scheduler: { ...DEFAULT_WELLNESS_CONFIG.scheduler, blockedPeriodIds: [] } };
const cached = {
  schema: 1,
  version: 4,
  config: DEFAULT_WELLNESS_CONFIG,
  etag: '"v4"',
  lastFetchedAtMs: T0 - 90_000,
  lastCheckedAtMs: T0 - 30_000,
};

type Answer = WellnessConfigFetchResult | Error;

function setup(answers: Answer[], stored?: unknown) {
  const area = memoryArea();
  if (stored !== undefined) area.values.set(KEY, JSON.stringify(stored));
  const sent: (string | null)[] = [];
  const fetchConfig = vi.fn((etag: string | null) => {
    sent.push(etag);
    const answer = answers.shift() ?? new Error('no answer left');
    return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
  });
  const refresher = startConfigRefresher({ area, fetchConfig, now: Date.now, onState: () => {} });
  const storedEntry = () => JSON.parse(area.values.get(KEY) ?? 'null') as typeof cached | null;
  return { area, refresher, fetchConfig, sent, storedEntry };
}

const updated = (version: number, etag: string, config = quiet): WellnessConfigFetchResult => ({
  kind: 'updated',
  answer: { version, config: wellnessConfigSchema.parse(config) },
  etag,
});

beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the wellness configuration refresher', () => {
  it('starts from a valid cache, sends its tag, and a not-modified answer only moves the check time', async () => {
    const { refresher, sent, storedEntry } = setup([{ kind: 'not-modified' }], cached);
    expect(refresher.state()).toMatchObject({ source: 'cache', version: 4, etag: '"v4"' });
    expect(console.info).toHaveBeenCalledWith('[wellness:config] source=cache version=4 age=90s');
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toEqual(['"v4"']);
    const { schema: _schema, ...entryState } = cached;
    expect(refresher.state()).toEqual({ ...entryState, source: 'cache', lastCheckedAtMs: T0 });
    expect(storedEntry()).toEqual({ ...cached, lastCheckedAtMs: T0 });
  });

  it.each<[string, unknown]>([
    ['unreadable JSON', '{'],
    ['another schema', { ...cached, schema: 2 }],
    ['an empty tag', { ...cached, etag: '' }],
    ['a zero fetch time', { ...cached, lastFetchedAtMs: 0 }],
    ['weights adding up to 99', { ...cached, config: { ...DEFAULT_WELLNESS_CONFIG, triggerWeights: { stretch: 39, 'drink-water': 40, 'co-breathe': 20 } } }],
  ])('drops a cache with %s and uses the default', (_, stored) => {
    const area = memoryArea();
    area.values.set(KEY, typeof stored === 'string' ? stored : JSON.stringify(stored));
    const refresher = startConfigRefresher({
      area,
      fetchConfig: () => new Promise(() => {}),
      now: Date.now,
      onState: () => {},
    });
    expect(refresher.state()).toMatchObject({ source: 'default', version: null, etag: null });
    expect(area.values.has(KEY)).toBe(false);
    refresher.stop();
  });

  it('an update becomes the fetched state and the whole cache entry', async () => {
    const { refresher, storedEntry } = setup([updated(5, '"v5"')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(refresher.state()).toEqual({
      config: quiet,
      version: 5,
      source: 'fetched',
      etag: '"v5"',
      lastFetchedAtMs: T0,
      lastCheckedAtMs: T0,
    });
    expect(storedEntry()).toEqual({ schema: 1, version: 5, config: quiet, etag: '"v5"', lastFetchedAtMs: T0, lastCheckedAtMs: T0 });
  });

  it('retries after 30, 120 and 300 s and keeps the last good configuration, then checks hourly', async () => {
    const failure = new Error('Fetch Wellness config failed: 503');
    const { refresher, fetchConfig } = setup([failure, failure, failure, failure, { kind: 'not-modified' }, { kind: 'not-modified' }], cached);
    const callsAfter = async (ms: number) => {
      await vi.advanceTimersByTimeAsync(ms);
      return fetchConfig.mock.calls.length;
    };
    expect(await callsAfter(0)).toBe(1);
    expect(await callsAfter(29_999)).toBe(1);
    expect(await callsAfter(1)).toBe(2);
    expect(await callsAfter(120_000)).toBe(3);
    expect(await callsAfter(300_000)).toBe(4);
    expect(refresher.state()).toMatchObject({ source: 'cache', version: 4 });
    expect(await callsAfter(299_999)).toBe(4);
    expect(await callsAfter(1)).toBe(5);
    expect(console.warn).toHaveBeenCalledWith(
      '[wellness:config] refresh failed; keeping last-known-good config and retrying in 300000ms:',
      'Error: Fetch Wellness config failed: 503',
    );
    expect(await callsAfter(REFRESH_INTERVAL_MS - 1)).toBe(5);
    expect(await callsAfter(1)).toBe(6);
  });

  it('a due check on focus runs only when the last check is an hour old and none is in flight', async () => {
    const { refresher, fetchConfig } = setup([updated(5, '"v5"'), { kind: 'not-modified' }]);
    refresher.checkIfDue(); // the first fetch is still in flight
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchConfig).toHaveBeenCalledTimes(1);
    vi.setSystemTime(T0 + REFRESH_INTERVAL_MS - 1);
    refresher.checkIfDue();
    expect(fetchConfig).toHaveBeenCalledTimes(1);
    vi.setSystemTime(T0 + REFRESH_INTERVAL_MS);
    refresher.checkIfDue();
    expect(fetchConfig).toHaveBeenCalledTimes(2);
  });

  it('drops an answer that arrives after it was stopped', async () => {
    let resolve: (answer: WellnessConfigFetchResult) => void = () => {};
    const area = memoryArea();
    const onState = vi.fn();
    const refresher = startConfigRefresher({
      area,
      fetchConfig: () => new Promise((r) => (resolve = r)),
      now: Date.now,
      onState,
    });
    refresher.stop();
    resolve(updated(9, '"v9"'));
    await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS * 2);
    expect(onState).not.toHaveBeenCalled();
    expect(area.values.has(KEY)).toBe(false);
  });
});
