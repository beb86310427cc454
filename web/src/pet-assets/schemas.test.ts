import { describe, expect, it } from 'vitest';

import { failureStageForCode, PetAssetCacheInvokeError, toCacheInvokeError } from './cacheErrors';
import { cacheProgress, failureRecord } from './schemas';

const progress = {
  kind: 'transition_video',
  operationId: 'op-1',
  petId: 'pet-1',
  slot: 'x',
  stage: 'download',
  status: 'started',
  version: 1,
};

const ffmpeg = {
  exit_reason: 'nonzero_exit',
  exit_code: 1,
  elapsed_ms: 1200,
  last_frame: 12,
  last_media_time_ms: 400,
  last_speed: 1.5,
  stderr_category: 'invalid_input',
};

describe('cache event and failure schemas', () => {
  it.each([
    [80, true],
    [81, true],
    [160, true],
    [161, false],
  ])('a progress slot of %i characters is accepted: %s', (length, accepted) => {
    expect(cacheProgress.safeParse({ ...progress, slot: 's'.repeat(length) }).success).toBe(
      accepted,
    );
  });

  it('drops a diagnostic that does not validate and keeps the record', () => {
    const record = { code: 'keying', message: 'Keying failed', stage: 'process' };
    expect(failureRecord.parse({ ...record, ffmpegFailure: ffmpeg }).ffmpegFailure).toEqual(ffmpeg);
    expect(
      failureRecord.parse({ ...record, ffmpegFailure: { ...ffmpeg, exit_reason: 'odd' } })
        .ffmpegFailure,
    ).toBeUndefined();
  });

  it.each([
    ['http', 'download'],
    ['network', 'download'],
    ['keying', 'process'],
    ['filesystem', 'publish'],
    ['account_changed', 'publish'],
    ['unknown', 'publish'],
  ])('code %s assumes stage %s', (code, stage) => {
    expect(failureStageForCode(code)).toBe(stage);
  });

  it('turns only a valid failure record into a PetAssetCacheInvokeError', () => {
    const converted = toCacheInvokeError({
      code: 'http',
      message: 'Failed to download cloud asset (404 Not Found)',
      stage: 'download',
    });
    expect(converted).toBeInstanceOf(PetAssetCacheInvokeError);
    expect(converted).toMatchObject({
      message: 'Failed to download cloud asset (404 Not Found)',
      code: 'http',
      stage: 'download',
    });
    const unknownCode = { code: 'teapot', message: 'no', stage: 'download' };
    expect(toCacheInvokeError(unknownCode)).toBe(unknownCode);
    expect(toCacheInvokeError('Command not found')).toBe('Command not found');
  });
});
