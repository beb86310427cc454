import { describe, expect, it } from 'vitest';

import { AssetPreparationSummaries } from './assetPreparationSummaries';
import { FailureGate } from './failureGate';
import { OperationSummaries } from './operationSummaries';

describe('display checkpoints', () => {
  it('send one of ten identical failing checkpoints and no "ok" one', () => {
    const summaries = new OperationSummaries();
    const failing = { pet_id: 'p', attempt_id: 'a', stage: 'decode', status: 'failed', reason_code: 'r' };
    const sent = Array.from({ length: 10 }, () => summaries.checkpoint(failing)).filter((c) => c !== null);
    expect(sent).toEqual([{ ...failing, sample_rate: 1 }]);
    expect(summaries.checkpoint({ pet_id: 'p', attempt_id: 'a', stage: 'paint', status: 'ok' })).toBeNull();
  });

  it('summarise a visible first result with the stages seen, sampled at 1 %', () => {
    const sampled = new OperationSummaries(() => 0.001);
    sampled.checkpoint({ pet_id: 'p', attempt_id: 'a', stage: 'decode', status: 'ok' });
    sampled.checkpoint({ pet_id: 'p', attempt_id: 'a', stage: 'paint', status: 'ok' });
    const result = { pet_id: 'p', attempt_id: 'a', outcome: 'visible_expected' };
    expect(sampled.displayFinished(result)).toEqual({ ...result, sample_rate: 0.01, checkpoint_stages: 'decode,paint' });
    expect(sampled.displayFinished(result)).toBeNull();
    expect(new OperationSummaries(() => 0.5).displayFinished(result)).toBeNull();
  });
});

describe('skill preparation', () => {
  const admission = (status: string) => ({ pet_id: 'p', skill_id: 's', stage: 'admission', status });

  it('an admission from "started" to "started" sends nothing; to "rejected" one diagnostic', () => {
    const summaries = new OperationSummaries();
    expect(summaries.skill(admission('started')).summary).toBeNull();
    expect(summaries.skill(admission('started')).summary).toBeNull();
    const rejected = summaries.skill(admission('rejected')).summary;
    expect(rejected?.event).toBe('skill_preparation_diagnostic');
    expect(rejected?.properties).toMatchObject({ failure_stage: 'admission', sample_rate: 1 });
  });

  it('summarises a preparation with its durations and first failing stage', () => {
    const summaries = new OperationSummaries();
    const step = (stage: string, status: string, duration_ms?: number) =>
      summaries.skill({ pet_id: 'p', skill_id: 's', attempt_id: 'a', stage, status, duration_ms });
    step('prewarm', 'succeeded', 40);
    step('server_wait', 'failed', 900);
    step('local_prepare', 'aborted', 5);
    expect(step('preparation', 'started').summary).toBeNull();
    const finished = step('preparation', 'failed').summary;
    expect(finished?.event).toBe('skill_preparation_finished');
    expect(finished?.properties).toMatchObject({
      failure_stage: 'server_wait',
      prewarm_duration_ms: 40,
      server_wait_duration_ms: 900,
      local_prepare_duration_ms: 5,
    });
    expect(step('preparation', 'failed').summary).toBeNull();
  });

  it('says when a step shows the skill is ready', () => {
    const summaries = new OperationSummaries();
    expect(summaries.skill(admission('local_ready')).closesObservations).toBe(true);
    expect(summaries.skill({ pet_id: 'p', skill_id: 's', stage: 'snapshot', resource_readiness: 'ready', learning_status: 'learned' }).closesObservations).toBe(true);
    expect(summaries.skill(admission('rejected')).closesObservations).toBe(false);
  });

  it('forgets everything when the user changes', () => {
    const summaries = new OperationSummaries();
    summaries.setUser('uid-1');
    const failing = { pet_id: 'p', attempt_id: 'a', stage: 'decode', status: 'failed' };
    summaries.checkpoint(failing);
    summaries.setUser('uid-2');
    expect(summaries.checkpoint(failing)).not.toBeNull();
  });
});

describe('asset preparation', () => {
  it('summarises the operation once, with its stage durations', () => {
    let clock = 0;
    const summaries = new AssetPreparationSummaries(() => clock);
    const progress = (stage: string, status: string) =>
      summaries.collect('pet_asset_preparation_progress', { operation_id: 'op', pet_id: 'p', slot: 'idle', version: 3, asset_kind: 'video', stage, status, http_status: 200 }, 'u');
    expect(progress('download', 'started')).toBeNull();
    clock = 100;
    progress('download', 'succeeded');
    progress('process', 'started');
    clock = 250;
    progress('process', 'succeeded');
    progress('publish', 'started');
    clock = 260;
    expect(progress('publish', 'succeeded')).toEqual({
      pet_id: 'p', operation_id: 'op', slot: 'idle', version: 3, asset_kind: 'video', status: 'succeeded',
      sample_rate: 1, duration_ms: 260, download_duration_ms: 100, process_duration_ms: 150, publish_duration_ms: 10,
      failure_stage: null, error_code: null, http_status: 200,
    });
    expect(progress('publish', 'succeeded')).toBeNull();
  });

  it('ends an operation with its failure', () => {
    const summaries = new AssetPreparationSummaries(() => 0);
    summaries.collect('pet_asset_preparation_progress', { operation_id: 'op', stage: 'download', status: 'started' }, 'u');
    const summary = summaries.collect('pet_asset_cache_failed', { operation_id: 'op', failure_stage: 'download', error_code: 'http_500', http_status: 'x' }, 'u');
    expect(summary).toMatchObject({ status: 'failed', failure_stage: 'download', error_code: 'http_500', http_status: null, download_duration_ms: 0 });
  });
});

describe('failure gate', () => {
  const finished = (outcome: string, completed_at_ms: number, reason_code = 'r') => ({ pet_id: 'p', outcome, completed_at_ms, reason_code });

  it('uploads a repeated failure once and the next visible result once', () => {
    const gate = new FailureGate();
    const upload = (properties: Record<string, unknown>) => gate.shouldUpload('pet_display_attempt_finished', properties, 'u');
    expect([upload(finished('failed', 1)), upload(finished('failed', 2))]).toEqual([true, false]);
    expect(upload(finished('visible_expected', 3))).toBe(true);
    expect(upload(finished('visible_expected', 4))).toBe(false);
  });

  it.each([
    ['wellness_scheduler_snapshot', {}, false],
    ['pet_display_attempt_started', {}, false],
    ['pet_asset_cache_failed', {}, false],
    ['app_opened', {}, true],
    ['pet_display_attempt_finished', finished('unknown', 1, 'display_recovery_in_progress'), false],
    ['pet_display_attempt_finished', finished('cancelled', 1), false],
    ['pet_display_attempt_finished', finished('visible_expected', 1), false],
  ])('%s %o uploads: %s', (event, properties, expected) => {
    expect(new FailureGate().shouldUpload(event, properties, 'u')).toBe(expected);
  });

  it('a visible result clears only failures not after it', () => {
    const gate = new FailureGate();
    gate.shouldUpload('pet_display_attempt_finished', finished('failed', 10), 'u');
    expect(gate.shouldUpload('pet_display_attempt_finished', finished('visible_expected', 5), 'u')).toBe(false);
    expect(gate.shouldUpload('pet_display_attempt_finished', finished('visible_expected', 10), 'u')).toBe(true);
  });
});
