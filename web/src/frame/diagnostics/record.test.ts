import { describe, expect, it } from 'vitest';

import { utf8Length } from './jsonSize';
import type { DiagnosticName } from './names';
import { buildRecord, isImportant, isValidRecord, MAX_RECORD_BYTES } from './record';

const FIXED_ID = '00000000-0000-4000-8000-000000000001';

function build(properties: Record<string, unknown>, name: DiagnosticName = 'pet_display_checkpoint') {
  return buildRecord({
    name,
    properties,
    accountUid: 'uid-1',
    occurredAt: 1_700_000_000_000,
    newId: () => FIXED_ID,
  });
}

describe('building a record', () => {
  it('drops unknown fields and fields of the wrong type, counting each', () => {
    const record = build({ foo: 1, pet_id: 'p'.repeat(300), stage: 'decoded', elapsed_ms: 12 });
    expect(record?.properties).toEqual({ stage: 'decoded', elapsed_ms: 12 });
    expect(record?.omittedFields).toBe(2);
  });

  it.each([
    ['a text with a slash', 'reason', 'a/b', false],
    ['a text with allowed marks', 'reason', 'Ab9_.:@+() -', true],
    ['a non-finite number', 'elapsed_ms', Number.POSITIVE_INFINITY, false],
    ['a number as text', 'elapsed_ms', '12', false],
    ['null in a boolean field', 'paused', null, true],
    ['a frequency outside its words', 'frequency', 'sometimes', false],
    ['a bubble duration under a second', 'bubble_duration_ms', 999, false],
    ['a request id that is no UUID', 'request_id', 'abc', false],
    ['65 failed slots', 'failed_slots', Array.from({ length: 65 }, () => 'slot'), false],
    ['phase durations', 'media_preparation_phase_durations_ms', 'download:12>publish:3', true],
    ['a geometry snapshot with an unknown key', 'before', { client_size: [1, 2], extra: 1 }, false],
  ])('%s is kept: %s', (_label, field, value, kept) => {
    const record = build({ [field]: value });
    expect(Object.hasOwn(record?.properties ?? {}, field)).toBe(kept);
    expect(record?.omittedFields).toBe(kept ? 0 : 1);
  });

  it('removes error details from failed candidates and counts them', () => {
    const record = build({
      failed_candidates: [
        { clip: 'idle', reason_code: 'decode', alpha_probe: null, error_detail: 'x' },
        { clip: 'walk', reason_code: 'decode', alpha_probe: null, error_detail: 'y' },
      ],
    });
    expect(record?.properties.failed_candidates).toEqual([
      { clip: 'idle', reason_code: 'decode', alpha_probe: null },
      { clip: 'walk', reason_code: 'decode', alpha_probe: null },
    ]);
    expect(record?.omittedFields).toBe(2);
  });

  it('takes the event id as record id only when it is a versioned UUID', () => {
    const v4 = '3f2a7c1e-8b4d-4e6f-9a0b-1c2d3e4f5a6b';
    expect(build({ event_id: v4 })?.id).toBe(v4);
    expect(build({ event_id: '3f2a7c1e-8b4d-0e6f-9a0b-1c2d3e4f5a6b' })?.id).toBe(FIXED_ID);
    expect(build({ event_id: '3f2a7c1e-8b4d-4e6f-1a0b-1c2d3e4f5a6b' })?.id).toBe(FIXED_ID);
  });

  it('marks a record without account anonymous', () => {
    const record = buildRecord({
      name: 'pet_display_checkpoint',
      properties: {},
      accountUid: null,
      occurredAt: 5,
      newId: () => FIXED_ID,
    });
    expect(record).toMatchObject({ accountUid: null, anonymous: true });
  });

  it('refuses a blocked-tutorial record whose transition is not "blocked"', () => {
    expect(build({ transition: 'blocked' }, 'skill_tutorial_blocked_diagnostic')).not.toBeNull();
    expect(build({ transition: 'opened' }, 'skill_tutorial_blocked_diagnostic')).toBeNull();
  });
});

describe('shrinking an oversized record', () => {
  const big = (char: string, length = 190) => Array.from({ length: 64 }, () => char.repeat(length));

  it('removes the largest removable fields first and keeps the protected ones', () => {
    const record = build({
      failed_slots: big('a', 180),
      resource_pending_slots: big('b'),
      resource_pending_event_ids: Array.from({ length: 16 }, () => 'c'.repeat(190)),
      trace_id: 'small',
      signal: 's'.repeat(200),
      pet_id: 'p'.repeat(200),
    });
    expect(record).not.toBeNull();
    const properties = record?.properties ?? {};
    // Two slot lists of ~12 KiB each: the larger goes, the other fits beside the rest.
    expect(Object.keys(properties).sort()).toEqual(
      ['failed_slots', 'pet_id', 'resource_pending_event_ids', 'signal', 'trace_id'].sort(),
    );
    expect(record?.omittedFields).toBe(1);
    expect(utf8Length(JSON.stringify(record))).toBeLessThanOrEqual(MAX_RECORD_BYTES);
  });

  it('measures UTF-8 bytes, not characters', () => {
    // 12,160 characters but 24,320 bytes.
    const record = build({ failed_slots: big('é'), stage: 'decoded' });
    expect(record?.properties).toEqual({ stage: 'decoded' });
    expect(record?.omittedFields).toBe(1);
  });
});

describe('important records', () => {
  it.each([
    [{ media_error_code: 3 }, true],
    [{ media_error_code: 0 }, false],
    [{ will_retry: false }, true],
    [{ will_retry: true }, false],
    [{ http_status: 404 }, true],
    [{ http_status: 304 }, false],
    [{ outcome: 'remounted_late' }, true],
    [{ status: 'ok', signal: 'frame_ready' }, false],
  ])('%o is important: %s', (properties, important) => {
    expect(isImportant('pet_display_checkpoint', properties)).toBe(important);
  });

  it('counts the event name too', () => {
    expect(isImportant('pet_asset_cache_failed', {})).toBe(true);
  });
});

describe('record rules', () => {
  it('refuses records with extra members or a lying anonymous flag', () => {
    const record = build({});
    expect(isValidRecord(record)).toBe(true);
    expect(isValidRecord({ ...record, extra: 1 })).toBe(false);
    expect(isValidRecord({ ...record, anonymous: true })).toBe(false);
    expect(isValidRecord({ ...record, occurredAt: -1 })).toBe(false);
    expect(isValidRecord({ ...record, name: 'app_opened' })).toBe(false);
  });
});
