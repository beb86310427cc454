import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { DiagnosticAggregator } from './diagnosticAggregator';
import type { Envelope } from './envelope';
import { envelope } from './testing';

const T0 = Date.UTC(2026, 0, 10, 12);
const MINUTE = 60_000;
const RECOVERY_QUIET = 60_000;

function setup(random = 0.5) {
  const sent: Envelope[] = [];
  const aggregator = new DiagnosticAggregator({
    send: (e) => sent.push(e),
    random: () => random,
    newId: () => 'bucket-id',
  });
  const phases = () => sent.map((e) => [e.event, e.properties.aggregation_phase ?? null, e.properties.aggregation_close_reason ?? null]);
  return { aggregator, sent, phases };
}

const failedAsset = (time = Date.now()) =>
  envelope(
    'pet_asset_preparation_finished',
    { pet_id: 'p1', slot: 'idle', version: 2, asset_kind: 'video', status: 'failed', failure_stage: 'download', error_code: 'e500' },
    { time },
  );
const succeededAsset = (time = Date.now()) =>
  envelope('pet_asset_preparation_finished', { pet_id: 'p1', slot: 'idle', version: 2, asset_kind: 'video', status: 'succeeded' }, { time });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

describe('repeated failures', () => {
  it('sends the first, then summaries after 300 s, 900 s and 1,800 s windows', () => {
    const { aggregator, sent } = setup();
    aggregator.collect(failedAsset());
    expect(sent.map((e) => e.properties.aggregation_phase)).toEqual(['first_failure']);
    expect(sent[0].properties).toMatchObject({ suppressed_occurrence_count: 0, failure_count: 1, sample_rate: 1 });

    const summaries: [number, unknown, unknown][] = [];
    for (let round = 0; round < 4; round += 1) {
      aggregator.collect(failedAsset());
      aggregator.collect(failedAsset());
      const before = sent.length;
      vi.advanceTimersByTime(1_800_000);
      const summary = sent.slice(before).find((e) => e.properties.aggregation_phase === 'repeat_summary');
      summaries.push([
        summary === undefined ? -1 : (summary.properties.aggregation_window_ms as number),
        summary?.properties.suppressed_occurrence_count,
        summary?.properties.aggregation_close_reason,
      ]);
    }
    expect(summaries).toEqual([
      [300_000, 2, 'window'],
      [900_000, 2, 'window'],
      [1_800_000, 2, 'window'],
      [1_800_000, 2, 'window'],
    ]);
  });

  it('sends the summary at the end of the current window', () => {
    const { aggregator, sent } = setup();
    aggregator.collect(failedAsset());
    aggregator.collect(failedAsset());
    vi.advanceTimersByTime(5 * MINUTE - 1);
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(2);
    // The next repeat waits for the widened window, from its own arrival.
    vi.advanceTimersByTime(MINUTE);
    aggregator.collect(failedAsset());
    vi.advanceTimersByTime(15 * MINUTE - 1);
    expect(sent).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(3);
  });

  it('a new failure signature is sent at once and resets the window', () => {
    const { aggregator, sent } = setup();
    aggregator.collect(failedAsset());
    aggregator.collect({ ...failedAsset(), properties: { ...failedAsset().properties, error_code: 'e404' } });
    expect(sent.map((e) => e.properties.aggregation_phase)).toEqual(['first_failure', 'first_failure']);
  });
});

describe('recoveries', () => {
  it('reports a success after failures as a stable recovery once quiet for 60 s', () => {
    const { aggregator, sent } = setup();
    aggregator.collect(failedAsset());
    vi.advanceTimersByTime(1_000);
    aggregator.collect(succeededAsset());
    vi.advanceTimersByTime(RECOVERY_QUIET - 1);
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sent[1].properties).toMatchObject({
      status: 'succeeded',
      aggregation_phase: 'recovery',
      aggregation_close_reason: 'window',
      recovery_stable: true,
      failure_count: 1,
      recovery_count: 1,
    });
    expect(aggregator.size).toBe(0);
  });

  it('reports an unstable recovery when the bucket closes early', () => {
    const { aggregator, sent } = setup();
    aggregator.collect(failedAsset());
    aggregator.collect(succeededAsset());
    aggregator.flush();
    expect(sent[1].properties).toMatchObject({ aggregation_phase: 'recovery', aggregation_close_reason: 'shutdown', recovery_stable: false });
  });

  it.each([
    [0.001, 1],
    [0.5, 0],
  ])('a success with no open bucket is sampled (draw %s sends %i)', (draw, count) => {
    const { aggregator, sent } = setup(draw);
    aggregator.collect(succeededAsset());
    expect(sent).toHaveLength(count);
    if (count > 0) {
      expect(sent[0].properties.sample_rate).toBe(0.01);
    }
  });
});


describe('observations', () => {
  const checkpoint = (extra = {}) =>
    envelope('pet_display_checkpoint', { pet_id: 'p1', stage: 'decode', status: 'failed', reason_code: 'r', ...extra });

  it('sends the first, counts repeats and closes them on a transition with evidence', () => {
    const { aggregator, sent } = setup();
    aggregator.collect(checkpoint({ attempt_id: 'a1' }));
    aggregator.collect(checkpoint({ attempt_id: 'a2' }));
    aggregator.collect(checkpoint({ attempt_id: 'a2' }));
    aggregator.finishRepeated('pet_display_checkpoint', 'p1', undefined, { outcome: 'visible_expected' });
    expect(sent.map((e) => e.properties.aggregation_phase)).toEqual(['first_observation', 'recovered_observation']);
    expect(sent[1].properties).toMatchObject({
      aggregation_close_reason: 'transition',
      observation_count: 3,
      evidence_change_count: 1,
      suppressed_occurrence_count: 2,
      recovery_evidence: { outcome: 'visible_expected' },
      recovery_observed_at_ms: T0,
    });
    expect((sent[1].properties.first_evidence as { attempt_id: string }).attempt_id).toBe('a1');
  });

  it('closes every bucket when the account changes', () => {
    const { aggregator, phases } = setup();
    aggregator.collect(checkpoint());
    aggregator.collect(checkpoint());
    aggregator.collect({ ...checkpoint(), userId: 'uid-2' });
    expect(phases()).toEqual([
      ['pet_display_checkpoint', 'first_observation', null],
      ['pet_display_checkpoint', 'repeat_summary', 'account'],
      ['pet_display_checkpoint', 'first_observation', null],
    ]);
  });

  it('keeps at most 512 buckets, closing the oldest', () => {
    const { aggregator, phases } = setup();
    aggregator.collect(checkpoint({ stage: 'stage-0' }));
    aggregator.collect(checkpoint({ stage: 'stage-0' }));
    for (let i = 1; i <= 512; i += 1) {
      aggregator.collect(checkpoint({ stage: `stage-${i}` }));
    }
    expect(aggregator.size).toBe(512);
    expect(phases().filter(([, phase]) => phase === 'repeat_summary')).toEqual([
      ['pet_display_checkpoint', 'repeat_summary', 'capacity'],
    ]);
  });
});

it('passes other events straight on', () => {
  const { aggregator, sent } = setup();
  aggregator.collect(envelope('skill_tutorial_state_changed', { transition: 'opened' }));
  aggregator.collect(envelope('skill_preparation_finished', { status: 'succeeded', manifest_hash: ' ' }));
  expect(sent.map((e) => [e.event, e.properties.sample_rate])).toEqual([
    ['skill_tutorial_state_changed', undefined],
    ['skill_preparation_finished', 1],
  ]);
});
