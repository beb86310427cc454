import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { DIAGNOSTIC_NAMES } from '../names';
import { createOutbox } from '../outbox';
import { memoryArea } from '../testing/memoryArea';
import { DiagnosticRouter } from './diagnosticRouter';

const T0 = Date.UTC(2026, 0, 10, 12, 0, 0);

function setup({ random = 0.5 } = {}) {
  const area = memoryArea();
  let id = 0;
  const outbox = createOutbox({
    area,
    key: 'outbox',
    now: () => Date.now(),
    send: () => new Promise(() => {}),
  });
  const router = new DiagnosticRouter({
    outbox,
    area,
    noiseBudgetKey: 'analytics:playback-noise-budget:v1',
    now: () => Date.now(),
    random: () => random,
    newId: () => `00000000-0000-4000-8000-${(++id).toString(16).padStart(12, '0')}`,
    device: () => 'device-1',
  });
  router.setAccount('uid-1');
  const records = () => outbox.items().map((item) => item.event);
  return { router, outbox, records, area };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('names', () => {
  it.each(DIAGNOSTIC_NAMES)('%s is a diagnostic', (name) => {
    const { router } = setup();
    expect(router.capture(name, {})).toBe(true);
  });

  it.each(['app_opened', 'pet_display_attempt_finished', 'ask_start'])('%s is not', (name) => {
    const { router, records } = setup();
    expect(router.capture(name, {})).toBe(false);
    expect(records()).toHaveLength(0);
  });

  it('records a blocked tutorial state change under the blocked name, and nothing else', () => {
    const { router, records } = setup();
    expect(router.capture('skill_tutorial_state_changed', { transition: 'opened' })).toBe(false);
    expect(router.capture('skill_tutorial_state_changed', { transition: 'blocked', pet_id: 'p1' })).toBe(true);
    expect(records().map((r) => r.name)).toEqual(['skill_tutorial_blocked_diagnostic']);
  });

  it.each([
    ['wellness_scheduler_snapshot', {}],
    ['pet_asset_download_started', { operation_id: 'op' }],
    ['skill_tutorial_blocked_diagnostic', { transition: 'blocked', reason_code: 'ui-busy' }],
    ['skill_tutorial_blocked_diagnostic', { transition: 'blocked', reason_code: 'ui-backgrounded' }],
  ])('%s %o is dropped', (name, properties) => {
    const { router, records } = setup();
    expect(router.capture(name, properties)).toBe(true);
    expect(records()).toHaveLength(0);
  });
});

describe('accounts', () => {
  it.each([
    [{ producer_account_uid: 'uid-2' }, null],
    [{ account_uid: 'uid-2' }, null],
    [{ producer_account_uid: null, account_uid: 'uid-2' }, { accountUid: null }],
    [{ producer_account_uid: 'uid-1' }, { accountUid: 'uid-1' }],
    [{}, { accountUid: 'uid-1' }],
  ])('producer %o gives %o', (properties, expected) => {
    const { router, records } = setup();
    router.capture('pet_window_geometry_diagnostic', properties);
    if (expected === null) {
      expect(records()).toHaveLength(0);
    } else {
      expect(records()[0]).toMatchObject(expected);
    }
  });
});

describe('start-up checkpoints', () => {
  it('an unsampled page drops them all', () => {
    const { router, records } = setup({ random: 0.5 });
    router.capture('desktop_startup_checkpoint', { stage: 'alive_10s' });
    expect(records()).toHaveLength(0);
  });

  it('a sampled page sends each stage once with its rate', () => {
    const { router, records } = setup({ random: 0.001 });
    for (const stage of ['alive_10s', 'alive_10s', 'alive_30s']) {
      router.capture('desktop_startup_checkpoint', { stage, elapsed_ms: 1 });
    }
    expect(records().map((r) => [r.properties.stage, r.properties.sample_rate])).toEqual([
      ['alive_10s', 0.01],
      ['alive_30s', 0.01],
    ]);
  });
});

describe('wellness limiter', () => {
  it('admits 12 per minute and reports the held-back count with the next one', () => {
    const { router, records } = setup();
    for (let i = 0; i < 13; i += 1) {
      router.capture('wellness_bubble_view', { pet_id: 'p1' });
      vi.advanceTimersByTime(1_000);
    }
    expect(records()).toHaveLength(12);
    router.capture('wellness_bubble_view', { pet_id: 'p2' });
    expect(records()).toHaveLength(13);
    vi.setSystemTime(T0 + 60_000);
    router.capture('wellness_bubble_view', { pet_id: 'p1' });
    expect(records()).toHaveLength(14);
    expect(records().at(-1)?.properties.suppressed_upload_count).toBe(1);
    expect(records().at(-2)?.properties.suppressed_upload_count).toBeUndefined();
  });
});

describe('de-duplication', () => {
  it.each([
    [10_000, 1],
    [31_000, 2],
  ])('two identical cache changes %i ms apart store %i', (gap, count) => {
    const { router, records } = setup();
    router.capture('pet_asset_cache_changed', { operation_id: 'op-1', occurred_at_ms: T0, stage: 'x' });
    vi.setSystemTime(T0 + gap);
    router.capture('pet_asset_cache_changed', { operation_id: 'op-1', occurred_at_ms: T0 + gap, stage: 'x' });
    expect(records()).toHaveLength(count);
  });

  it('lets a changed step, an important step and undeduplicated names through', () => {
    const { router, records } = setup();
    const base = { operation_id: 'op-1', stage: 'download' };
    router.capture('pet_asset_cache_changed', base);
    router.capture('pet_asset_cache_changed', { ...base, stage: 'publish' });
    router.capture('pet_asset_cache_failed', { ...base, error_code: 'e' });
    router.capture('pet_asset_cache_failed', { ...base, error_code: 'e' });
    router.capture('pet_window_geometry_diagnostic', base);
    router.capture('pet_window_geometry_diagnostic', base);
    expect(records()).toHaveLength(6);
  });

  it('forgets a tutorial block when the tutorial state changes otherwise', () => {
    const { router, records } = setup();
    const blocked = { transition: 'blocked', pet_id: 'p1', reason_code: 'owner' };
    router.capture('skill_tutorial_state_changed', blocked);
    router.capture('skill_tutorial_state_changed', blocked);
    router.capture('skill_tutorial_state_changed', { transition: 'opened', pet_id: 'p1' });
    router.capture('skill_tutorial_state_changed', blocked);
    expect(records()).toHaveLength(2);
  });
});

describe('playback noise budget', () => {
  const waiting = { signal: 'active_waiting', reason_code: 'daily_active_slot_waiting' };
  const fallback = { signal: 'daily_preload_fallback', reason_code: 'detached_preload_missing' };

  it('sends a family once per 30 minutes and two a day, with the held-back count', () => {
    const { router, records } = setup();
    router.capture('media_playback_diagnostic', waiting);
    router.capture('media_playback_diagnostic', waiting);
    vi.setSystemTime(T0 + 1_800_000);
    router.capture('media_playback_diagnostic', waiting);
    router.capture('media_playback_diagnostic', fallback);
    expect(records().map((r) => r.properties.suppressed_upload_count)).toEqual([0, 1]);
    expect(records()[0].properties).toMatchObject({
      diagnostic_noise_policy: 'playback-noise-v1',
      diagnostic_noise_family: 'waiting',
      diagnostic_noise_window_ms: 1_800_000,
    });
  });

  it('starts again on a new UTC day and honours the stored count of the same day', () => {
    const first = setup();
    first.area.write('analytics:playback-noise-budget:v1', JSON.stringify({ day: '2026-01-10', used: 2 }));
    first.router.capture('media_playback_diagnostic', waiting);
    expect(first.records()).toHaveLength(0);
    vi.setSystemTime(Date.UTC(2026, 0, 11, 0, 0, 0));
    first.router.capture('media_playback_diagnostic', waiting);
    expect(first.records()).toHaveLength(1);
  });

  it('never holds back a failure', () => {
    const { router, records } = setup();
    for (let i = 0; i < 3; i += 1) {
      router.capture('media_playback_diagnostic', { ...waiting, error_name: 'NotAllowedError', occurred_at_ms: T0 + i });
    }
    expect(records()).toHaveLength(3);
  });
});

describe('fault summary', () => {
  const stall = { signal: 'active_stalled', reason_code: 'no_frames', pet_id: 'p1' };

  it('sends the first fault, holds repeats, and summarises them after 30 minutes', () => {
    const { router, records } = setup();
    router.capture('media_playback_diagnostic', { ...stall, transition_id: 't1' });
    vi.advanceTimersByTime(1_000);
    router.capture('media_playback_diagnostic', { ...stall, transition_id: 't2' });
    router.capture('media_playback_diagnostic', { ...stall, transition_id: 't3' });
    expect(records()).toHaveLength(1);
    vi.advanceTimersByTime(1_800_000);
    expect(records()).toHaveLength(2);
    expect(records()[1].properties).toMatchObject({
      diagnostic_fault_summary: true,
      diagnostic_fault_policy: 'fault-summary-v1',
      summarized_upload_count: 2,
      summary_close_reason: 'window',
      first_transition_id: 't1',
      last_transition_id: 't3',
      occurred_at_ms: T0 + 1_801_000,
    });
    // Open with no repeats: nothing more.
    vi.advanceTimersByTime(3_600_000);
    expect(records()).toHaveLength(2);
  });

  it('closes the pet\'s buckets on a recovery and on a flush', () => {
    const { router, records } = setup();
    router.capture('media_playback_diagnostic', stall);
    router.capture('media_playback_diagnostic', stall);
    router.capture('media_playback_diagnostic', { signal: 'recovery_succeeded', pet_id: 'p1' });
    expect(records().map((r) => r.properties.summary_close_reason ?? r.properties.signal)).toEqual([
      'active_stalled',
      'recovery',
      'recovery_succeeded',
    ]);
    router.capture('media_playback_diagnostic', { ...stall, reason_code: 'other' });
    router.capture('media_playback_diagnostic', { ...stall, reason_code: 'other' });
    router.flushStages();
    expect(records().at(-1)?.properties.summary_close_reason).toBe('flush');
  });

  it('lets every fault with a media error through', () => {
    const { router, records } = setup();
    for (let i = 0; i < 3; i += 1) {
      router.capture('media_playback_diagnostic', { ...stall, media_error_code: 3, occurred_at_ms: T0 + i });
    }
    expect(records()).toHaveLength(3);
  });
});
