import {
  type FailureCode,
  type FailureStage,
  failureRecord,
  type FfmpegFailure,
} from './schemas';

// A failed cache command whose failure record validated.
export class PetAssetCacheInvokeError extends Error {
  readonly code: FailureCode;
  readonly stage: FailureStage;
  readonly ffmpegFailure: FfmpegFailure | undefined;

  constructor(record: {
    code: FailureCode;
    message: string;
    stage: FailureStage;
    ffmpegFailure?: FfmpegFailure;
  }) {
    super(record.message);
    this.name = 'PetAssetCacheInvokeError';
    this.code = record.code;
    this.stage = record.stage;
    this.ffmpegFailure = record.ffmpegFailure;
  }
}

// The stage to assume when only a code is known.
export function failureStageForCode(code: string): FailureStage {
  if (code === 'http' || code === 'network') {
    return 'download';
  }
  return code === 'keying' ? 'process' : 'publish';
}

// A valid failure record becomes a PetAssetCacheInvokeError; anything else stays as it was.
export function toCacheInvokeError(error: unknown): unknown {
  const checked = failureRecord.safeParse(error);
  return checked.success ? new PetAssetCacheInvokeError(checked.data) : error;
}
