import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { memoryArea } from '../../diagnostics/testing/memoryArea';
import { DiagnosticBudget, isOrdinaryUpload } from './diagnosticBudget';
import type { Envelope } from './envelope';
import { envelope } from './testing';

const KEY = 'analytics:diagnostic-volume-v1';
const sampled = () => envelope('pet_display_preparation_finished', { sample_rate: 0.01, outcome: 'visible_expected' });

function setup() {
  const area = memoryArea();
  const sent: Envelope[] = [];
  const budget = new DiagnosticBudget({ area, send: (e) => sent.push(e) });
  return { area, sent, budget };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.UTC(2026, 0, 10, 23, 0));
});
afterEach(() => vi.useRealTimers());

describe('ordinary uploads', () => {
  it.each([
    ['a sampled display summary', 'pet_display_preparation_finished', { sample_rate: 0.01 }, true],
    ['an unsampled display summary', 'pet_display_preparation_finished', { sample_rate: 1 }, false],
    ['a repeat summary', 'media_playback_diagnostic', { aggregation_phase: 'repeat_summary' }, true],
    ['a first failure', 'pet_asset_preparation_finished', { aggregation_phase: 'first_failure', sample_rate: 1 }, false],
    ['a recovery', 'pet_asset_preparation_finished', { aggregation_phase: 'recovery', sample_rate: 0.01 }, false],
    ['a transition close', 'pet_display_checkpoint', { aggregation_phase: 'repeat_summary', aggregation_close_reason: 'transition' }, false],
    ['a geometry recovery', 'pet_window_geometry_diagnostic', { sample_rate: 0.1, geometry_recovered: true }, false],
  ])('%s is ordinary: %s', (_label, event, properties, ordinary) => {
    expect(isOrdinaryUpload(envelope(event, properties))).toBe(ordinary);
  });
});

describe('the daily budget', () => {
  it('holds the 1,001st ordinary upload and summarises it within 30 minutes', () => {
    const { budget, sent, area } = setup();
    for (let i = 0; i < 1_001; i += 1) {
      budget.collect(sampled());
    }
    expect(sent).toHaveLength(1_000);
    expect(JSON.parse(area.values.get(KEY) ?? '{}')).toMatchObject({ day: '2026-01-10', used: 1_000 });
    budget.collect(envelope('pet_asset_preparation_finished', { aggregation_phase: 'first_failure', sample_rate: 1 }));
    expect(sent).toHaveLength(1_001);
    vi.advanceTimersByTime(30 * 60_000);
    const summary = sent.at(-1) as Envelope;
    expect(summary.event).toBe('diagnostic_budget_summary');
    expect(summary.properties).toMatchObject({
      budget_day: '2026-01-10',
      ordinary_daily_limit: 1_000,
      suppressed_upload_count: 1,
      represented_occurrence_count: 1,
      diagnostic_policy_version: 'diagnostic-volume-v1',
    });
    expect((summary.properties.events as { event: string }[]).map((e) => e.event)).toEqual([
      'pet_display_preparation_finished',
    ]);
  });

  it('starts a new count at the UTC day boundary, flushing what was held first', () => {
    const { budget, sent } = setup();
    for (let i = 0; i < 1_002; i += 1) {
      budget.collect(sampled());
    }
    expect(sent).toHaveLength(1_000);
    vi.setSystemTime(Date.UTC(2026, 0, 11, 0, 0));
    budget.collect(sampled());
    expect(sent.map((e) => e.event).slice(-2)).toEqual(['diagnostic_budget_summary', 'pet_display_preparation_finished']);
    expect(sent.at(-2)?.properties).toMatchObject({ budget_day: '2026-01-10', suppressed_upload_count: 2 });
  });

  it('continues the stored count of the same day and device', () => {
    const { budget, sent, area } = setup();
    area.values.set(KEY, JSON.stringify({ day: '2026-01-10', device: 'device-1', used: 999 }));
    budget.collect(sampled());
    budget.collect(sampled());
    expect(sent).toHaveLength(1);
    // Another device's count is not this device's.
    const other = setup();
    other.area.values.set(KEY, JSON.stringify({ day: '2026-01-10', device: 'device-2', used: 999 }));
    other.budget.collect(sampled());
    other.budget.collect(sampled());
    expect(other.sent).toHaveLength(2);
  });

  it('counts the occurrences a held repeat summary represents', () => {
    const { budget, sent, area } = setup();
    area.values.set(KEY, JSON.stringify({ day: '2026-01-10', device: 'device-1', used: 1_000 }));
    budget.collect(envelope('media_playback_diagnostic', { aggregation_phase: 'repeat_summary', suppressed_occurrence_count: 7 }));
    budget.collect(envelope('media_playback_diagnostic', { aggregation_phase: 'repeat_summary', suppressed_occurrence_count: 0 }));
    budget.flush();
    expect(sent[0].properties).toMatchObject({ suppressed_upload_count: 2, represented_occurrence_count: 8 });
  });
});
